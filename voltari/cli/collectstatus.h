// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "collector.h"

#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <vector>

// What `collect` tells the person running it. On a terminal a block of
// status lines is kept up to date, at most four times a second: the broker
// and the totals, then a line per meter (readings, the latest value, its
// time, gaps and bad messages); on a short terminal the meters heard from
// last. Elsewhere (the journal, a pipe) only plain lines when something
// happens.
class CollectStatus : public QObject
{
    Q_OBJECT

public:
    static constexpr int RedrawIntervalMs = 250;

    struct Snapshot
    {
        QString broker; // host:port
        Collector::Status status;
        std::vector<Collector::MeterStatus> meters;
    };
    using Source = std::function<Snapshot()>;

    CollectStatus(std::FILE *out, bool terminal, Source source, QObject *parent = nullptr);
    ~CollectStatus() override;

    // A line of its own; the status block, if shown, is drawn again below it.
    void note(const QString &line);
    void start();
    // Leaves the block as it stands and ends it.
    void finish();

    // The block as it reads now, at most `rows` lines (the header first).
    static QStringList lines(const Snapshot &snapshot, int rows, const QLocale &locale);
    static QString headerLine(const Snapshot &snapshot, const QLocale &locale);
    static QString meterLine(const Collector::MeterStatus &meter, const QLocale &locale);
    // The summary at the end: a line per meter and the totals.
    static QStringList summary(const Snapshot &snapshot, const QString &folder,
                               const QLocale &locale);

private:
    void redraw();
    void clearBlock();

    std::FILE *m_out;
    bool m_terminal;
    Source m_source;
    QLocale m_locale;
    bool m_running = false;
    int m_drawnLines = 0;
    QTimer m_redraw;
};
