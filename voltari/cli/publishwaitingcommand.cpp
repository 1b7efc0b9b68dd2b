// SPDX-License-Identifier: GPL-3.0-or-later
#include "clicommand.h"
#include "publishoptions.h"
#include "recordstatus.h"
#include "signalwatcher.h"

#include "metername.h"
#include "outbox.h"
#include "publisher.h"
#include "publishtopics.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace Cli {

namespace {

// Sends the readings an earlier run left in a meter's outbox, without reading the meter itself.
// The arguments are checked first, then the outbox file is looked for, and only when it exists is
// a Publisher started and told to drain and stop. Its signals keep a WaitingLine current on stderr
// and end the event loop. The exit code does not come from the loop but from how many readings
// still wait afterwards, so a run that was cut short reports what it left.
const QString Command = QStringLiteral("publish-waiting");

// One line on a terminal kept up to date with how publishing stands; a
// plain log gets the notes only.
class WaitingLine
{
public:
    explicit WaitingLine(std::FILE *out)
        : m_out(out)
        , m_terminal(RecordStatus::isTerminal(out))
    {
    }
    ~WaitingLine() { finish(); }

    void note(const QString &line)
    {
        // The status line has no line end, so it is wiped before the note is printed and drawn
        // again under it. Without the wipe the note would start in the middle of the status text.
        clear();
        std::fprintf(m_out, "%s\n", qUtf8Printable(line));
        show(m_text);
    }
    void show(const QString &text)
    {
        // Kept even when nothing is drawn, because note() draws it again from here.
        m_text = text;
        if (!m_terminal || text.isEmpty())
            return;
        // Goes back to the start of the line and erases to its end, so a shorter text leaves
        // nothing of a longer one behind. There is no line feed to push the text out of a buffered
        // stream, hence the flush.
        std::fprintf(m_out, "\r\033[K%s", qUtf8Printable(text));
        std::fflush(m_out);
        m_shown = true;
    }
    void finish()
    {
        // Ends the status line so that what is printed next starts on a line of its own. Clearing
        // m_shown makes a second call harmless, which matters as the destructor calls this again.
        if (m_shown)
            std::fputs("\n", m_out);
        m_shown = false;
        m_text.clear();
    }

private:
    void clear()
    {
        if (m_shown)
            std::fputs("\r\033[K", m_out);
        m_shown = false;
    }

    std::FILE *m_out;
    bool m_terminal;
    // True while an unfinished status line stands on the terminal; it stays false in a plain log,
    // where clear() and finish() then print nothing.
    bool m_shown = false;
    QString m_text;
};

} // namespace

int publishWaiting(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("prefix"),
                      QStringLiteral("the topics' prefix the meter publishes under"),
                      QStringLiteral("PREFIX")});
    PublishOptions::addLoginOptions(parser);
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("give up after S seconds"),
                      QStringLiteral("S")});
    parser.addPositionalArgument(QStringLiteral("url"), QStringLiteral("the broker"));
    parser.addPositionalArgument(QStringLiteral("name"), QStringLiteral("the meter's name"));
    if (!parser.parse(QStringList(Command) + args))
        return usageError(Command, parser.errorText());
    if (parser.positionalArguments().size() != 2)
        return usageError(Command,
                          QStringLiteral("publish-waiting takes the broker's URL and the meter's "
                                         "name"));

    PublishSettings settings;
    if (QString error;
        !BrokerAddress::parse(parser.positionalArguments().at(0), settings.address, error))
        return usageError(Command, error);
    settings.meterName = parser.positionalArguments().at(1);
    if (const QString error = MeterName::check(settings.meterName); !error.isEmpty())
        return usageError(Command, error);
    if (parser.isSet(QStringLiteral("prefix"))) {
        settings.prefix = parser.value(QStringLiteral("prefix"));
        if (const QString error = PublishTopics::checkPrefix(settings.prefix); !error.isEmpty())
            return usageError(Command, error);
    }
    bool ok = true;
    const double seconds = parser.isSet(QStringLiteral("seconds"))
        ? parser.value(QStringLiteral("seconds")).toDouble(&ok)
        : 0;
    if (!ok || seconds < 0)
        return usageError(Command, QStringLiteral("--seconds takes a number of seconds"));
    if (const int code = PublishOptions::readLogin(parser, Command, settings.address,
                                                   settings.caFile, settings.password);
        code != Success)
        return code;
    settings.noPasswordHint = PublishOptions::noPasswordHint();
    // This command takes no readings, so the meter is not to be shown as present while its old
    // ones go out.
    settings.meterPresent = false;

    const QString name = settings.meterName;
    // A name that never published here has nothing waiting, and gets no
    // outbox made for it.
    const QString path
        = QDir(settings.effectiveOutboxFolder()).filePath(name + QLatin1String(Outbox::Suffix));
    if (!QFileInfo::exists(path)) {
        std::fprintf(stderr, "no readings of meter \"%s\" wait: there is no %s\n",
                     qUtf8Printable(name), qUtf8Printable(path));
        return Success;
    }

    Publisher publisher(settings);
    WaitingLine line(stderr);
    // What waited at the first status and whether that status has come; the number sent is worked
    // out from the two ends. The signals are connected before start() so that the first status is
    // not missed.
    std::uint64_t before = 0;
    bool heard = false;
    QObject::connect(&publisher, &Publisher::note, &publisher,
                     [&](const QString &text) { line.note(QStringLiteral("broker: ") + text); });
    QObject::connect(&publisher, &Publisher::statusChanged, &publisher,
                     [&](const PublisherStatus &s) {
                         // The first word comes once the outbox is read.
                         if (!std::exchange(heard, true))
                             before = s.waiting;
                         line.show(s.text());
                     });
    // Success here only ends the loop; the code returned is decided below from what is left.
    QObject::connect(&publisher, &Publisher::stopped, &publisher,
                     [] { QCoreApplication::exit(Success); });
    if (QString error; !publisher.start(error))
        return fail(QStringLiteral("cannot publish: %1").arg(error));
    // No limit without --seconds; QTimer's is some 24 days.
    const int waitMs
        = seconds > 0 ? int(std::min(seconds * 1000, double(std::numeric_limits<int>::max()))) : -1;
    // The limit is cut to the int range while still a double, since converting a larger double to
    // int is undefined: 90 seconds give 90000, a huge number gives 2147483647, and no limit is
    // passed as -1.
    publisher.drainAndStop(waitMs);

    SignalWatcher watcher;
    // A request to end does not leave the loop directly. The publisher is asked to stop and the
    // loop ends with its stopped(), so the count below is still told.
    QObject::connect(&watcher, &SignalWatcher::terminationRequested, &publisher,
                     [&] { publisher.stop(); });
    QCoreApplication::exec();
    line.finish();

    const std::uint64_t left = publisher.status().waiting;
    // Both counts are unsigned, so the order is tested before subtracting: 12 before and 5 left
    // give 7 sent, while no status heard (0) and 5 left give 0 instead of a wrapped, huge number.
    const qint64 sent = qint64(before > left ? before - left : 0);
    if (left > 0)
        return fail(
            QStringLiteral("%1 sent; %2 in the outbox of meter \"%3\"")
                .arg(Cli::counted(sent, "reading", "readings"),
                     Cli::counted(qint64(left), "reading still waits", "readings still wait"),
                     name));
    if (sent == 0)
        std::fprintf(stderr, "no readings of meter \"%s\" wait\n", qUtf8Printable(name));
    else
        std::fprintf(stderr, "%s of meter \"%s\" sent; none waits\n",
                     qUtf8Printable(Cli::counted(sent, "reading", "readings")),
                     qUtf8Printable(name));
    return Success;
}

} // namespace Cli
