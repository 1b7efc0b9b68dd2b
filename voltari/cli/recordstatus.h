// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdio>

// What `record` tells the person running it. On a terminal one status line
// is kept up to date, at most four times a second: readings so far, the
// latest value and unit as the grid shows them, elapsed time, the port and,
// when publishing, how the broker stands.
// Elsewhere (a log file, a pipe) only plain lines when something changes.
// With several meters each line says whose it is, and the status line
// shows every meter's count and latest value after the elapsed time.
class RecordStatus : public QObject
{
    Q_OBJECT

public:
    static constexpr int RedrawIntervalMs = 250;

    RecordStatus(std::FILE *out, bool terminal, QObject *parent = nullptr);
    ~RecordStatus() override;

    // Whether `out` is a terminal.
    static bool isTerminal(std::FILE *out);

    // Several meters, numbered from 0 in this order; without it there is
    // one, whose lines name no meter.
    void setMeters(const QStringList &names);

    // A line of its own; the status line, if shown, is drawn again below it.
    void note(const QString &line);
    // Recording has begun on this port.
    void started(const QString &port);
    void reading(qint64 count, const QString &value, const QString &unit);
    void portLost(const QString &line);
    void portBack(const QString &line);
    // How publishing stands ("Broker: 12 readings waiting"), shown at the
    // end of the status line; empty when not publishing.
    void broker(const QString &text);

    // What the run waits for or what ends it, shown on the status line.
    void awaiting(int meter, const QString &text);

    // The same for meter `meter` of setMeters().
    void note(int meter, const QString &line);
    void started(int meter, const QString &port);
    void reading(int meter, qint64 count, const QString &value, const QString &unit);
    void portLost(int meter, const QString &line);
    void portBack(int meter, const QString &line);
    void broker(int meter, const QString &text);
    // A crossing or return, said on a line of its own; while `standing`
    // is not empty the status line shows it ("ALARM DC V 3.75 V > 3.6 V").
    void alarm(int meter, const QString &line, const QString &standing);

    // Leaves the status line as it stands and ends it.
    void finish();

    // The live line as it reads now.
    QString statusText() const;

private:
    struct Meter
    {
        QString name {}; // empty: the only meter
        QString port {};
        qint64 count = 0;
        QString value {};
        QString unit {};
        QString broker {};
        QString awaiting {};
        QString alarm {};
        bool lost = false;
    };

    void redraw();
    void clearLine();
    QString named(int meter, const QString &line) const;
    QString elapsedText() const;
    static QString latest(const Meter &meter);

    std::FILE *m_out;
    bool m_terminal;
    bool m_lineShown = false;
    bool m_running = false;
    QList<Meter> m_meters {Meter {}};
    QString m_drawn;
    QElapsedTimer m_elapsed;
    QTimer m_redraw;
};
