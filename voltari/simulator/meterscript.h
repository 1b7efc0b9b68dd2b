// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <random>
#include <vector>

// What a simulated meter sends: well-formed frames walking through the
// meter's functions, with faults injected where a scenario says so. A
// scenario is a comma-separated list of steps, or the name of a preset:
//   frames[:N]   N frames (endless without N)
//   garbage:N    N random bytes, none of them a frame start
//   bytes:HEX    these bytes as they stand
//   drop:N       the next frame loses N bytes from its middle
//   insert:N     N random bytes (no frame start) inside the next frame
//   silence:MS   nothing for MS milliseconds
//   hangup:MS    the line goes away for MS milliseconds, then returns
//   appear:MS    (first step only) the device appears after MS
//                milliseconds, as an adapter plugged in later does
//   dcv:V[:N]    N frames (1 without N) reading V volts DC
//   ramp:A:B:S   DC volts from A to B in steps of S volts, a frame each,
//                B included when a step lands on it: a discharge curve is
//                "dcv:3.30:20,ramp:3.30:2.80:0.01,dcv:2.80:40"
//   loop         start again from the first step
// Presets: "steady" (frames), "faults" (frames with every fault in turn,
// endlessly), "sparse" (one frame start in every 20 bytes), "short" (15
// bytes, then silence).
class MeterScript
{
public:
    struct Step
    {
        enum Kind { Frames, Garbage, Bytes, Drop, Insert, Silence, Hangup, Appear, Loop, Volts };
        Kind kind = Frames;
        qint64 count = -1; // frames, bytes or milliseconds; -1: endless
        QByteArray bytes;
        double from = 0.0; // volts of the first frame of a Volts step
        double step = 0.0; // and the change from one frame to the next
    };

    // What to do next: send bytes, or pause (silence or hang-up).
    struct Chunk
    {
        QByteArray bytes;
        int silenceMs = 0;
        int hangupMs = 0;
        bool finished = false;
    };

    // Parses a scenario; false with an error text when it is not one.
    bool parse(const QString &scenario, QString *error = nullptr);
    // How long the device stays absent at the start (an "appear" step).
    int appearAfterMs() const
    {
        return !m_steps.empty() && m_steps.front().kind == Step::Appear ? int(m_steps.front().count)
                                                                        : 0;
    }

    // Up to `maxBytes` bytes of the stream, or the next pause.
    Chunk next(qint64 maxBytes);

    std::uint64_t framesSent() const { return m_framesSent; }
    std::uint64_t framesDamaged() const { return m_framesDamaged; }
    std::uint64_t bytesSent() const { return m_bytesSent; }

    // The frame a meter would send as its n-th reading: a slow walk through
    // DC volts, AC volts with frequency, resistance, capacitance, frequency
    // with duty cycle, continuity and diode test.
    static QByteArray frame(std::uint64_t n);
    // A frame reading `volts` DC in the range that shows it best.
    static QByteArray voltsFrame(double volts);

private:
    QByteArray randomBytes(qint64 n);
    QByteArray nextFrame();

    std::vector<Step> m_steps;
    std::size_t m_step = 0;
    qint64 m_doneInStep = 0;
    qint64 m_pendingDrop = 0;
    qint64 m_pendingInsert = 0;
    QByteArray m_partial; // the rest of a frame cut by maxBytes
    std::uint64_t m_framesSent = 0;
    std::uint64_t m_framesDamaged = 0;
    std::uint64_t m_bytesSent = 0;
    bool m_producedSinceLoop = false;
    std::mt19937 m_random {1200};
};
