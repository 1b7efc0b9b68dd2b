// SPDX-License-Identifier: GPL-3.0-or-later
// Soak: the simulated meter feeds the whole window path (MainWindow
// offscreen, the simulator's pseudo-terminal in its port table, Start) at
// full speed for a long time, with faults injected between blocks of
// frames. It matches every logged reading against the frames the simulator
// sent, tells which fault each lost frame fell to, and samples memory.
//
//   voltari-soak [--minutes M] [--sample-seconds S] [--block FRAMES]
//
// Exit status 0 when no frame was lost away from a fault and no message
// box came up; 1 otherwise.

#include "mainwindow.h"
#include "metersimulator.h"
#include "prompter.h"
#include "serialcomponent.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// The faults, one after each block of frames, in this order, endlessly.
struct Fault
{
    const char *step;
    const char *kind;
};
constexpr Fault Faults[] = {
    {"garbage:7", "garbage burst"},   {"garbage:23", "garbage burst"},
    {"garbage:100", "garbage burst"}, {"drop:3", "dropped bytes"},
    {"insert:2", "inserted bytes"},   {"bytes:55", "stray start byte"},
    {"silence:700", "silence"},       {"hangup:1500", "hang-up and return"},
};
constexpr int FaultCount = int(std::size(Faults));
const char *const Kinds[] = {"garbage burst",    "dropped bytes", "inserted bytes",
                             "stray start byte", "silence",       "hang-up and return"};
constexpr int KindCount = int(std::size(Kinds));

int kindIndex(const char *kind)
{
    for (int k = 0; k < KindCount; ++k) {
        if (std::string(Kinds[k]) == kind)
            return k;
    }
    return -1;
}

// A hang-up loses what was in the line when it went down and what the
// returned line held before the port was reopened (opening empties the
// receive buffer): each at most a pseudo-terminal's buffer, about 70 KB.
constexpr std::int64_t LineFrames = 9000;
// Realignment after any other fault costs a few frames right after it.
constexpr std::int64_t RealignFrames = 3;
// How far the log is searched for the frame a reading is: a jump past Near
// frames needs a run of Confirm readings to agree, and none goes past Far.
constexpr std::int64_t Near = 8;
constexpr int Confirm = 8;
constexpr std::int64_t Far = 400'000;

class SilentPrompter : public Prompter
{
public:
    Answer message(const QString &title, const QString &text, Icon, Buttons) override
    {
        messages << title + QStringLiteral(": ") + text;
        return Answer::No;
    }
    std::optional<QString> fileName(const FileRequest &, int *) override { return std::nullopt; }
    void notice(const QString &title, const QString &text) override
    {
        messages << title + QStringLiteral(": ") + text;
    }
    QStringList messages;
};

using Payload = std::array<std::uint8_t, 8>;

Payload sentPayload(std::int64_t n)
{
    const QByteArray f = MeterScript::frame(std::uint64_t(n));
    Payload p;
    std::copy_n(reinterpret_cast<const std::uint8_t *>(f.constData()) + 1, 8, p.begin());
    return p;
}

// Follows the log against the frames sent, in order, and accounts for
// every frame: logged intact, or lost, and lost to which fault.
class Accounting
{
public:
    explicit Accounting(std::int64_t block)
        : m_block(block)
    {
    }

    // Takes the readings that have enough readings after them to confirm a
    // jump over lost frames.
    void follow(const ReadingLog &log)
    {
        for (; m_done + Confirm < log.count(); ++m_done)
            take(log, m_done);
    }

    void finish(const ReadingLog &log, std::int64_t framesSent)
    {
        for (; m_done < log.count(); ++m_done)
            take(log, m_done);
        m_notDelivered = framesSent - m_next;
    }

    struct PerKind
    {
        std::int64_t events = 0;
        std::int64_t lost = 0;
        std::int64_t largestLoss = 0;
        std::int64_t damagedReadings = 0;
    };

    std::int64_t matched = 0;
    std::int64_t damagedReadings = 0; // readings that match no frame sent
    std::int64_t lostAtStart = 0;
    std::int64_t damagedAtStart = 0;
    std::int64_t unexplainedLost = 0;
    std::int64_t unexplainedDamaged = 0;
    std::vector<std::pair<std::int64_t, std::int64_t>> unexplainedGaps;
    PerKind kinds[KindCount];

    std::int64_t notDelivered() const { return m_notDelivered; }
    std::int64_t lost() const
    {
        std::int64_t n = lostAtStart + unexplainedLost;
        for (const PerKind &k : kinds)
            n += k.lost;
        return n;
    }
    void countEvents(std::int64_t framesSent)
    {
        for (PerKind &k : kinds)
            k.events = 0;
        for (std::int64_t j = 0; (j + 1) * m_block <= framesSent; ++j)
            ++kinds[kindIndex(Faults[j % FaultCount].kind)].events;
    }

private:
    // Fault j comes right before frame (j + 1) * block.
    std::int64_t position(std::int64_t j) const { return (j + 1) * m_block; }
    const Fault &fault(std::int64_t j) const { return Faults[j % FaultCount]; }
    bool isHangup(std::int64_t j) const { return kindIndex(fault(j).kind) == KindCount - 1; }

    // The fault nearest to frame n, or -1 before the first.
    std::int64_t nearestFault(std::int64_t n) const
    {
        const std::int64_t j = std::llround(double(n) / double(m_block)) - 1;
        return std::max<std::int64_t>(j, -1);
    }

    // A hang-up within a line's worth of frames of n, or -1.
    std::int64_t hangupNear(std::int64_t n) const
    {
        for (std::int64_t j = std::max<std::int64_t>(0, (n - LineFrames) / m_block - 1);
             position(j) <= n + LineFrames; ++j) {
            if (isHangup(j) && std::abs(position(j) - n) <= LineFrames)
                return j;
        }
        return -1;
    }

    const Payload &expected(std::int64_t n)
    {
        if (n != m_cachedIndex) {
            m_cached = sentPayload(n);
            m_cachedIndex = n;
        }
        return m_cached;
    }

    // Whether readings i, i + 1, ... are frames j, j + 1, ... as far as
    // the log goes, up to Confirm of them: frames repeat their payloads
    // now and then, runs of them do not.
    bool runAt(const ReadingLog &log, int i, std::int64_t j)
    {
        for (int k = 0; k < Confirm && i + k < log.count(); ++k) {
            if (expected(j + k) != log.at(i + k).payload)
                return false;
        }
        return true;
    }

    // Where reading i fits: close to the frame expected next, or after
    // lost frames where a run of readings confirms it. Nowhere: it was
    // built of damaged bytes.
    std::optional<std::int64_t> place(const ReadingLog &log, int i)
    {
        const Payload &p = log.at(i).payload;
        for (std::int64_t j = m_next; j < m_next + Near; ++j) {
            if (expected(j) == p)
                return j;
        }
        // A reading of damaged bytes is followed by one in its place.
        if (i + 1 < log.count()) {
            for (std::int64_t j = m_next; j < m_next + Near; ++j) {
                if (expected(j) == log.at(i + 1).payload)
                    return std::nullopt;
            }
        }
        for (std::int64_t j = m_next + Near; j < m_next + Far; ++j) {
            if (runAt(log, i, j))
                return j;
        }
        return std::nullopt;
    }

    void take(const ReadingLog &log, int i)
    {
        const std::optional<std::int64_t> j = place(log, i);
        if (!j) {
            ++damagedReadings;
            const std::int64_t f = nearestFault(m_next);
            if (!m_started)
                ++damagedAtStart;
            else if (const std::int64_t h = hangupNear(m_next); h >= 0)
                ++kinds[KindCount - 1].damagedReadings;
            else if (f >= 0 && std::abs(position(f) - m_next) <= RealignFrames)
                ++kinds[kindIndex(fault(f).kind)].damagedReadings;
            else
                ++unexplainedDamaged;
            return;
        }
        if (*j > m_next)
            lose(m_next, *j - 1);
        m_started = true;
        ++matched;
        m_next = *j + 1;
    }

    void lose(std::int64_t first, std::int64_t last)
    {
        const std::int64_t n = last - first + 1;
        if (!m_started) {
            lostAtStart += n;
            return;
        }
        std::int64_t j = -1;
        if (const std::int64_t h = hangupNear(first); h >= 0)
            j = h;
        else if (const std::int64_t f = nearestFault(first);
                 f >= 0 && first >= position(f) && first <= position(f) + RealignFrames)
            j = f;
        if (j < 0) {
            unexplainedLost += n;
            if (unexplainedGaps.size() < 20)
                unexplainedGaps.emplace_back(first, last);
            return;
        }
        PerKind &k = kinds[kindIndex(fault(j).kind)];
        k.lost += n;
        k.largestLoss = std::max(k.largestLoss, n);
    }

    std::int64_t m_block;
    std::int64_t m_next = 0; // the next frame expected
    bool m_started = false;
    int m_done = 0; // readings taken
    std::int64_t m_notDelivered = 0;
    std::int64_t m_cachedIndex = -1;
    Payload m_cached {};
};

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

double heapMB()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Voltari"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Soak test of the window's meter path."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("minutes"), QStringLiteral("How long to run."),
                      QStringLiteral("M"), QStringLiteral("30")});
    parser.addOption({QStringLiteral("sample-seconds"),
                      QStringLiteral("Seconds between memory samples."), QStringLiteral("S"),
                      QStringLiteral("60")});
    parser.addOption({QStringLiteral("block"), QStringLiteral("Frames between two faults."),
                      QStringLiteral("FRAMES"), QStringLiteral("40000")});
    parser.process(app);
    const double minutes = parser.value(QStringLiteral("minutes")).toDouble();
    const int sampleSeconds = std::max(1, parser.value(QStringLiteral("sample-seconds")).toInt());
    const std::int64_t block = parser.value(QStringLiteral("block")).toLongLong();
    if (minutes <= 0 || block < 4 * LineFrames) {
        std::fprintf(stderr, "voltari-soak: --minutes above 0 and --block of at least %lld\n",
                     static_cast<long long>(4 * LineFrames));
        return 2;
    }

    QStringList steps;
    for (const Fault &f : Faults)
        steps << QStringLiteral("frames:%1").arg(block) << QString::fromLatin1(f.step);
    steps << QStringLiteral("loop");

    QTemporaryDir dir;
    MeterSimulator meter;
    QString error;
    if (!dir.isValid() || !meter.start(steps.join(u','), true, dir.filePath("meter"), &error)) {
        std::fprintf(stderr, "voltari-soak: cannot start the meter: %s\n", qPrintable(error));
        return 1;
    }

    SilentPrompter prompter;
    MainWindow::Options options;
    QTemporaryDir journalFolder; // unsaved readings are journalled here, not in the user's folder
    options.journalFolder = journalFolder.path();
    // Publishing's settings and outbox too: the user's may have it on.
    options.settingsFile = journalFolder.filePath(QStringLiteral("Voltari.conf"));
    options.outboxFolder = journalFolder.filePath(QStringLiteral("outbox"));
    options.ports = PortTable({meter.portPath()});
    options.prompter = &prompter;
    MainWindow window(options);
    window.show();
    if (!window.findChild<QWidget *>(QStringLiteral("Trend")))
        std::fprintf(stderr, "voltari-soak: no chart control; the trend is not drawn\n");

    int lost = 0;
    int restored = 0;
    QObject::connect(&window.acquisition(), &AcquisitionController::portLost, &app,
                     [&] { ++lost; });
    QObject::connect(&window.acquisition(), &AcquisitionController::portRestored, &app,
                     [&] { ++restored; });

    Accounting accounting(block);
    QElapsedTimer clock;
    clock.start();
    std::printf("%8s %12s %12s %10s %10s %14s\n", "minutes", "frames sent", "logged", "RSS MB",
                "heap MB", "heap B/reading");
    int firstCount = -1;
    double firstHeap = 0;
    long firstRss = 0;
    auto sample = [&] {
        const int count = window.session().log().count();
        const double heap = heapMB();
        const long rss = residentKiB();
        if (firstCount < 0 && count > 0) {
            firstCount = count;
            firstHeap = heap;
            firstRss = rss;
        }
        const double perReading = firstCount >= 0 && count > firstCount
            ? (heap - firstHeap) * 1e6 / double(count - firstCount)
            : 0.0;
        std::printf("%8.1f %12llu %12d %10.1f %10.1f %14.1f\n", double(clock.elapsed()) / 60000.0,
                    static_cast<unsigned long long>(meter.script().framesSent()), count,
                    double(rss) / 1024.0, heap, perReading);
        std::fflush(stdout);
        accounting.follow(window.session().log());
    };

    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, &app, sample);
    sampler.start(sampleSeconds * 1000);
    QTimer::singleShot(5000, &app, sample);
    // A loop of its own: quitting the application would close the window,
    // and closing starts a new log.
    QEventLoop running;
    QTimer::singleShot(std::int64_t(minutes * 60000), &app, [&] {
        window.Stop_Click();
        running.quit();
    });
    window.Start_Click();
    running.exec();
    sampler.stop();

    const std::int64_t sent = std::int64_t(meter.script().framesSent());
    sample();
    const long endRss = residentKiB();
    const double endHeap = heapMB();
    const int logged = window.session().log().count();
    accounting.finish(window.session().log(), sent);
    accounting.countEvents(sent);
    const Framer &framer = window.acquisition().framer();

    std::printf("\nSoak of %.1f minutes, %lld frames between faults\n",
                double(clock.elapsed()) / 60000.0, static_cast<long long>(block));
    std::printf("frames sent:                 %lld (%llu damaged on purpose)\n",
                static_cast<long long>(sent),
                static_cast<unsigned long long>(meter.script().framesDamaged()));
    std::printf("readings logged:             %d (%lld intact frames, %lld built of damaged "
                "bytes)\n",
                logged, static_cast<long long>(accounting.matched),
                static_cast<long long>(accounting.damagedReadings));
    std::printf("framer:                      %llu frames, %llu bytes discarded\n",
                static_cast<unsigned long long>(framer.framesAccepted()),
                static_cast<unsigned long long>(framer.bytesDiscarded()));
    std::printf("port lost / restored:        %d / %d\n", lost, restored);
    std::printf("frames lost:                 %lld\n", static_cast<long long>(accounting.lost()));
    std::printf("  at Start (probe, discard): %lld (damaged readings %lld)\n",
                static_cast<long long>(accounting.lostAtStart),
                static_cast<long long>(accounting.damagedAtStart));
    std::printf("  %-20s %7s %10s %12s %16s\n", "to fault", "events", "frames", "largest",
                "damaged readings");
    for (int k = 0; k < KindCount; ++k) {
        const Accounting::PerKind &p = accounting.kinds[k];
        std::printf("  %-20s %7lld %10lld %12lld %16lld\n", Kinds[k],
                    static_cast<long long>(p.events), static_cast<long long>(p.lost),
                    static_cast<long long>(p.largestLoss),
                    static_cast<long long>(p.damagedReadings));
    }
    std::printf("  away from any fault:       %lld (damaged readings %lld)\n",
                static_cast<long long>(accounting.unexplainedLost),
                static_cast<long long>(accounting.unexplainedDamaged));
    for (const auto &[first, last] : accounting.unexplainedGaps)
        std::printf("    frames %lld to %lld\n", static_cast<long long>(first),
                    static_cast<long long>(last));
    std::printf("not delivered at the end:    %lld (in the line or the simulator at Stop)\n",
                static_cast<long long>(accounting.notDelivered()));
    const bool balanced
        = accounting.matched + accounting.lost() + accounting.notDelivered() == sent;
    std::printf("every frame accounted for:   %s\n", balanced ? "yes" : "NO");
    std::printf("memory at first reading:     RSS %.1f MB, heap %.1f MB (%d readings)\n",
                double(firstRss) / 1024.0, firstHeap, firstCount);
    std::printf("memory at the end:           RSS %.1f MB, heap %.1f MB (%d readings)\n",
                double(endRss) / 1024.0, endHeap, logged);
    if (logged > firstCount && firstCount >= 0) {
        std::printf("growth per reading:          heap %.1f B, RSS %.1f B\n",
                    (endHeap - firstHeap) * 1e6 / double(logged - firstCount),
                    double(endRss - firstRss) * 1024.0 / double(logged - firstCount));
    }
    for (const QString &m : prompter.messages)
        std::printf("message box: %s\n", qPrintable(m));

    const bool ok = balanced && accounting.unexplainedLost == 0
        && accounting.unexplainedDamaged == 0 && prompter.messages.isEmpty() && logged > 0;
    std::printf("soak: %s\n", ok ? "passed" : "FAILED");
    return ok ? 0 : 1;
}
