// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "meterscript.h"
#include "pseudoterminal.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>

class QSerialPort;
class QSocketNotifier;

// A simulated meter on a pseudo-terminal (or on a real serial port): sends
// a scenario's bytes at the line rate, 120 bytes a second (or at another
// baud rate), or as fast as the reader takes them; optionally in pieces of
// a fixed size, as a USB adapter's latency timer hands them over.
class MeterSimulator : public QObject
{
    Q_OBJECT

public:
    static constexpr int LineBytesPerSecond = 120; // 1200 baud, 10 bits a byte

    explicit MeterSimulator(QObject *parent = nullptr);
    ~MeterSimulator() override;

    // Bytes go out in pieces of `bytes` (0: as the line rate allows). At the
    // line rate a piece leaves once the line has had time for all of it.
    // Set before start().
    void setChunk(int bytes) { m_chunk = std::max(bytes, 0); }
    // The line's baud rate, 10 bits a byte (0: the meter's 1200). A real
    // port is still opened at 1200 baud; only the pace changes. Set before
    // start().
    void setBaud(int baud)
    {
        m_bytesPerSecond = baud > 0 ? std::max(baud / 10, 1) : LineBytesPerSecond;
    }

    // `device`: empty for a new pseudo-terminal; a character device (a real
    // port) is written to directly; any other path becomes a link to the
    // pseudo-terminal that stays valid across hang-ups.
    bool start(const QString &scenario, bool fast, const QString &device = QString(),
               QString *error = nullptr);
    void stop();

    // Where a reader opens the simulated meter.
    QString portPath() const;
    const MeterScript &script() const { return m_script; }

signals:
    void hungUp();
    void lineReturned();
    // The scenario has nothing more to send.
    void finished();

private:
    bool isLineUp() const;
    void pump();
    qint64 writeOut(const QByteArray &bytes);
    void resume();
    void returnLine();

    MeterScript m_script;
    PseudoTerminal m_pty;
    std::unique_ptr<QSerialPort> m_port; // when a real port was named
    std::unique_ptr<QSocketNotifier> m_writable;
    QString m_linkPath;
    QTimer m_tick;
    QTimer m_pause;
    QElapsedTimer m_clock;
    qint64 m_credit = 0; // bytes the line rate allows now, in 1/1000 byte
    QByteArray m_unsent;
    int m_chunk = 0;
    int m_bytesPerSecond = LineBytesPerSecond;
    bool m_fast = false;
    bool m_paused = false;
};
