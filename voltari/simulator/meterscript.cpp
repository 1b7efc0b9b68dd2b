// SPDX-License-Identifier: GPL-3.0-or-later
#include "meterscript.h"

#include <QStringList>

#include <cmath>

namespace {

// Turns a scenario text into steps and plays them out as bytes and pauses. Parsing swaps a preset
// name for its step list, checks each comma-separated item and replaces the stored steps once all
// of them are good. Each call for output then goes on from the current step, the amount already
// done in it and the rest of a piece that did not fit. Drop and insert steps send nothing
// themselves: they leave an amount that nextFrame() applies and clears.
QString preset(const QString &name)
{
    if (name == u"steady")
        return QStringLiteral("frames");
    if (name == u"faults")
        return QStringLiteral("frames:300,garbage:23,frames:300,drop:3,frames:300,insert:2,"
                              "frames:300,bytes:55,frames:300,silence:1500,frames:300,"
                              "hangup:2500,loop");
    if (name == u"sparse")
        return QStringLiteral("bytes:5501020304050607080910111213141516171819,loop");
    // The 3600000 ms after the fifteen bytes are one hour.
    if (name == u"short")
        return QStringLiteral("bytes:0102030405060708090a0b0c0d0e0f,silence:3600000");
    // Any other text is taken as a step list, and parse() refuses it if it is none.
    return name;
}

// Volts as the command line writes them: a dot, whatever the locale.
bool voltsOf(const QString &text, double *volts)
{
    bool ok = false;
    *volts = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(*volts) && std::abs(*volts) <= 1000;
}

// "dcv:3.30:20" and "ramp:3.30:2.80:0.01" as a step of DC volts.
bool parseVolts(const QString &name, const QString &value, MeterScript::Step &step)
{
    // An empty value still splits into one empty part, so parts[0] exists and voltsOf() refuses
    // it.
    const QStringList parts = value.split(u':');
    // Set before any check, so parse() finds a Volts step even after a failure and keeps the false
    // result.
    step.kind = MeterScript::Step::Volts;
    if (name == u"dcv") {
        // The change per frame stays 0, so every frame of the step repeats the same voltage.
        step.count = 1;
        if (parts.size() > 2 || !voltsOf(parts[0], &step.from))
            return false;
        bool ok = true;
        if (parts.size() == 2)
            step.count = parts[1].toLongLong(&ok);
        return ok && step.count >= 1;
    }
    double to = 0;
    // The size is tested first, so the three parts exist when they are read. S is given without a
    // sign; the direction comes from A and B.
    if (parts.size() != 3 || !voltsOf(parts[0], &step.from) || !voltsOf(parts[1], &to)
        || !voltsOf(parts[2], &step.step) || step.step <= 0)
        return false;
    // Towards B whichever way it lies; a little slack so 0.01 steps land on B.
    const double span = to - step.from;
    // From 3.30 to 2.80 by 0.01 is 50 steps, so 51 frames with both ends. From 0 to 1 by 0.3 the
    // floor gives 3, so 4 frames, the last at 0.9.
    step.count = qint64(std::floor(std::abs(span) / step.step + 1e-9)) + 1;
    if (span < 0)
        step.step = -step.step;
    // Bounds the length of a ramp: 0 to 1000 by 0.00001 would be some 100 million frames and is
    // refused.
    return step.count <= 10'000'000;
}

} // namespace

bool MeterScript::parse(const QString &scenario, QString *error)
{
    // Gathered apart from m_steps, so a scenario refused halfway leaves the present steps and
    // position alone.
    std::vector<Step> steps;
    const QString text
        = preset(scenario.trimmed().isEmpty() ? QStringLiteral("steady") : scenario.trimmed());
    // Doubled or trailing commas are skipped; a text of commas alone ends at the empty check
    // below.
    for (const QString &item : text.split(u',', Qt::SkipEmptyParts)) {
        const QString name = item.section(u':', 0, 0).trimmed();
        // Takes everything after the first colon, so "ramp:3.30:2.80:0.01" hands "3.30:2.80:0.01"
        // to parseVolts().
        const QString value = item.section(u':', 1).trimmed();
        Step step;
        bool ok = true;
        if (name == u"frames")
            step.kind = Step::Frames;
        else if (name == u"garbage")
            step.kind = Step::Garbage;
        else if (name == u"bytes")
            step.kind = Step::Bytes;
        else if (name == u"drop")
            step.kind = Step::Drop;
        else if (name == u"insert")
            step.kind = Step::Insert;
        else if (name == u"silence")
            step.kind = Step::Silence;
        else if (name == u"hangup")
            step.kind = Step::Hangup;
        else if (name == u"appear")
            step.kind = Step::Appear;
        else if (name == u"loop")
            step.kind = Step::Loop;
        else if (name == u"dcv" || name == u"ramp")
            ok = parseVolts(name, value, step);
        else
            ok = false;

        if (step.kind == Step::Volts) {
            // Parsed above with its own fields.
        } else if (ok && step.kind == Step::Bytes) {
            step.bytes = QByteArray::fromHex(value.toLatin1());
            // fromHex() skips characters that are not hex digits, so the bytes are turned back and
            // compared. "55zz" yields 55 alone and is refused, as is an odd number of digits.
            ok = !step.bytes.isEmpty() && step.bytes.toHex() == value.toLatin1().toLower();
        } else if (ok && !value.isEmpty()) {
            step.count = value.toLongLong(&ok);
            // Negative numbers are refused because -1 in the count means endless.
            ok = ok && step.count >= 0;
        } else if (ok && step.kind != Step::Frames && step.kind != Step::Loop) {
            // Without a value only frames and loop make sense; the others would keep the -1.
            ok = false;
        }
        // A device appears once; later in a scenario hangup says what is meant.
        if (ok && step.kind == Step::Appear && !steps.empty()) {
            if (error)
                *error = QStringLiteral("\"%1\" can only be the first step").arg(item);
            return false;
        }
        if (!ok) {
            if (error)
                *error = QStringLiteral("not a scenario step: \"%1\"").arg(item);
            return false;
        }
        steps.push_back(step);
    }
    if (steps.empty()) {
        if (error)
            *error = QStringLiteral("the scenario is empty");
        return false;
    }
    m_steps = std::move(steps);
    m_step = 0;
    m_doneInStep = 0;
    return true;
}

QByteArray MeterScript::frame(std::uint64_t n)
{
    // Eight functions in turn, 150 readings each.
    struct Mode
    {
        std::uint8_t function, mainRange, secondaryRange;
        double centre, swing;
        int secondary;
    };
    static constexpr Mode modes[] = {
        {10, 1, 0, 3300, 900, 0}, // DC volts, x.xxx V
        {2, 3, 1, 2300, 40, 500}, // AC mains with 50.0 Hz
        {4, 1, 0, 4700, 300, 0}, // resistance, x.xxx kOhm
        {5, 4, 0, 2200, 150, 0}, // capacitance, xx.xx uF
        {6, 0, 3, 1000, 20, 500}, // 10.00 kHz at 50 % duty
        {8, 0, 0, 0, 2500, 0}, // DC current around zero
        {3, 0, 0, 120, 100, 0}, // continuity
        {11, 0, 0, 650, 20, 0}, // diode
    };
    // Frames 0 to 149 use the first mode, 150 to 299 the second, and frame 1200 is back at the
    // first.
    const Mode &m = modes[(n / 150) % std::size(modes)];
    const double t = double(n);
    // The current mode swings below zero; the cast to 16 bits then gives two's complement, so -1
    // becomes 0xFFFF.
    const auto main = std::uint16_t(std::lround(m.centre + m.swing * std::sin(t / 23.0)));
    const auto sub = std::uint16_t(m.secondary + int(n % 3));
    // Both values go out low byte first: frame 0 has 3300, 0x0CE4, sent as E4 0C.
    const char bytes[9] = {
        char(0x55),        char(m.function), char(m.mainRange), char(m.secondaryRange),
        char(main & 0xFF), char(main >> 8),  char(sub & 0xFF),  char(sub >> 8),
        char(0x02),
    };
    return QByteArray(bytes, 9);
}

QByteArray MeterScript::voltsFrame(double volts)
{
    // The DC volts ranges: x.xxx, xx.xx, xxx.x and xxxx V.
    const double magnitude = std::abs(volts);
    // The smallest range that holds the magnitude gives the most digits: 3.3 V is count 3300 in
    // range 1, 12.5 V is 1250 in range 2.
    const std::uint8_t range = magnitude < 6 ? 1 : magnitude < 60 ? 2 : magnitude < 600 ? 3 : 4;
    const double scale = range == 1 ? 1000 : range == 2 ? 100 : range == 3 ? 10 : 1;
    // The sign survives as two's complement: -3.3 V is -3300, sent as 0xF31C.
    const auto count = std::uint16_t(std::int16_t(std::lround(volts * scale)));
    const char bytes[9] = {
        char(0x55),       char(10), char(range), char(0),    char(count & 0xFF),
        char(count >> 8), char(0),  char(0),     char(0x02),
    };
    return QByteArray(bytes, 9);
}

QByteArray MeterScript::randomBytes(qint64 n)
{
    QByteArray out(n, Qt::Uninitialized);
    std::uniform_int_distribution<int> byte(0, 255);
    for (qint64 i = 0; i < n; ++i) {
        int b = byte(m_random);
        // 0x55 opens every generated frame, so a random one would look like a frame start.
        if (b == 0x55)
            b = 0x54;
        out[i] = char(b);
    }
    return out;
}

QByteArray MeterScript::nextFrame()
{
    QByteArray f = frame(m_framesSent++);
    if (m_pendingDrop > 0 || m_pendingInsert > 0) {
        // A frame with both faults counts once here, and it is in m_framesSent as well.
        ++m_framesDamaged;
        // The first three bytes stay, which leaves 6 of the 9 to lose: drop:3 makes a frame of 6
        // bytes.
        f.remove(3, std::min<qint64>(m_pendingDrop, 6));
        f.insert(4, randomBytes(m_pendingInsert));
        // The faults hit one frame; the next is whole again unless another step asks.
        m_pendingDrop = m_pendingInsert = 0;
    }
    return f;
}

MeterScript::Chunk MeterScript::next(qint64 maxBytes)
{
    Chunk chunk;
    // Adds what fits and keeps the rest in m_partial, which also ends the loop below. With
    // maxBytes 4 a frame of 9 leaves as 4, 4 and 1, the last followed by 3 bytes of the next
    // frame.
    auto take = [&](QByteArray bytes) {
        if (bytes.size() > maxBytes - chunk.bytes.size()) {
            m_partial = bytes.mid(maxBytes - chunk.bytes.size());
            bytes.truncate(maxBytes - chunk.bytes.size());
        }
        chunk.bytes += bytes;
        m_producedSinceLoop = true;
    };

    if (!m_partial.isEmpty()) {
        // Emptied before take() runs, since take() may fill it again.
        const QByteArray rest = std::exchange(m_partial, {});
        take(rest);
    }
    while (chunk.bytes.size() < maxBytes && m_partial.isEmpty()) {
        if (m_step >= m_steps.size()) {
            // Bytes already gathered go out first; the call after that reports the end.
            chunk.finished = chunk.bytes.isEmpty();
            break;
        }
        const Step &step = m_steps[m_step];
        auto advance = [&] {
            ++m_step;
            m_doneInStep = 0;
        };
        switch (step.kind) {
        case Step::Frames:
            // A negative count never gets here, so such a step runs on for good.
            if (step.count >= 0 && m_doneInStep >= step.count) {
                advance();
                continue;
            }
            ++m_doneInStep;
            take(nextFrame());
            continue;
        case Step::Volts:
            if (m_doneInStep >= step.count) {
                advance();
                continue;
            }
            ++m_framesSent;
            // Worked out from the start value each time, so rounding errors do not add up along a
            // ramp.
            take(voltsFrame(step.from + step.step * double(m_doneInStep++)));
            continue;
        case Step::Garbage: {
            // Limited to the room left, so garbage is never cut by take(): garbage:23 with
            // maxBytes 10 goes out as 10, 10 and 3.
            const qint64 n = std::min(step.count - m_doneInStep, maxBytes - chunk.bytes.size());
            take(randomBytes(n));
            m_doneInStep += n;
            if (m_doneInStep >= step.count)
                advance();
            continue;
        }
        case Step::Bytes:
            advance();
            take(step.bytes);
            continue;
        case Step::Appear:
            // The simulator keeps the device away before it starts sending.
            advance();
            continue;
        case Step::Drop:
            m_pendingDrop = step.count;
            advance();
            continue;
        case Step::Insert:
            m_pendingInsert = step.count;
            advance();
            continue;
        case Step::Silence:
        case Step::Hangup:
            // A chunk is either bytes or a pause. With bytes in hand the step is not advanced, and
            // the next call meets it again with an empty chunk.
            if (!chunk.bytes.isEmpty())
                break;
            (step.kind == Step::Silence ? chunk.silenceMs : chunk.hangupMs) = int(step.count);
            // A pause counts as output, so "silence:100,loop" may repeat.
            m_producedSinceLoop = true;
            advance();
            return chunk;
        case Step::Loop:
            // A loop over steps that send nothing would never end.
            if (!m_producedSinceLoop) {
                chunk.finished = chunk.bytes.isEmpty();
                m_step = m_steps.size();
                break;
            }
            m_producedSinceLoop = false;
            m_step = 0;
            m_doneInStep = 0;
            continue;
        }
        // Reached by the cases that break; those that continue go on filling the chunk.
        break;
    }
    // Counts bytes handed to the caller, whether or not the line has taken them yet.
    m_bytesSent += std::uint64_t(chunk.bytes.size());
    return chunk;
}
