// SPDX-License-Identifier: GPL-3.0-or-later
#include "clientkey.h"
#include "collector.h"
#include "mosquittobroker.h"
#include "testmessages.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// The collector in this process against a real Mosquitto: the next run
// takes up the session the broker kept meanwhile; and what whoever may
// publish, or plant links in the archive, can do to it. No forged sequence
// number hides later readings; meters past a limit, or with links where
// their files go, are refused one by one while the others go on; the
// client id has a random key the archive keeps; two machines publishing
// under one name at once never share a file.
class TestCollector : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around every test function and again around each data
    // row, so each row begins with an empty archive and a broker that knows no sessions.
    void init();
    void cleanup();
    void nextRunResumesTheSession();
    void forgedSequenceNumberHidesNoReadings();
    void metersPastTheLimitAreRefused_data();
    void metersPastTheLimitAreRefused();
    void linkedMeterFolderStopsThatMeterOnly();
    void linkedStateFolderIsRefused();
    void clientIdHasTheArchivesRandomKey();
    void earlierArchiveKeepsItsClientId();
    void twoSessionsOfOneName_data();
    void twoSessionsOfOneName();

private:
    CollectSettings settings() const;
    // Started and subscribed; its notes from then on go to m_notes.
    std::unique_ptr<Collector> start(const CollectSettings &s);
    void stop(Collector &collector);
    void publish(const QList<QPair<QString, QByteArray>> &messages);
    QString archive() const { return m_dir->filePath(QStringLiteral("archive")); }
    qint64 records(const QString &meter) const;
    // Joins the notes with line ends, so a searched text has to lie within one note; a text spread
    // over two notes is not found.
    QString said() const { return m_notes.join(u'\n'); }

    // Members are destroyed in reverse order, so the broker goes before the temporary folder
    // declared ahead of it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MosquittoBroker> m_broker;
    // Holds the collector's notes, its failure lines and the error of a start() that was refused,
    // so said() explains any of these in a failed check.
    QStringList m_notes;
    // Set only by the collector's failed signal, not by a start that is refused. init() alone
    // clears it, so a test with several runs sees a failure in any of them.
    bool m_failed = false;
};

namespace {

QString topicOf(const QString &meter)
{
    return QStringLiteral("voltari/%1/reading").arg(meter);
}

// Readings of one session are 100 ms apart: seq 80 gives timeAt(8000). The cap gives seq 2^53 the
// same time as seq 1000, timeAt(100000), still within the day.
QPair<QString, QByteArray> message(const QString &meter, const QUuid &session, qint64 seq)
{
    // All on one day, whatever the number.
    const QDateTime time = TestMessages::timeAt(std::min<qint64>(seq, 1000) * 100);
    return {topicOf(meter), TestMessages::reading(meter, session, seq, time).encode()};
}

} // namespace

void TestCollector::init()
{
    // Replacing the pointer removes the previous test's folder. Its broker is already gone by
    // then, since cleanup() ran in between.
    m_dir = std::make_unique<QTemporaryDir>();
    m_notes.clear();
    m_failed = false;
    m_broker = std::make_unique<MosquittoBroker>();
    QString error;
    QVERIFY2(m_broker->start(&error), qPrintable(error));
}

void TestCollector::cleanup()
{
    m_broker.reset();
}

CollectSettings TestCollector::settings() const
{
    CollectSettings s;
    QString error;
    // The address is taken from the running broker, so init() must have succeeded. A failure here
    // ends the program, as QVERIFY returns without a value and cannot be used in a function that
    // returns settings.
    if (!BrokerAddress::parse(m_broker->url(), s.address, error))
        qFatal("%s", qPrintable(error));
    s.folder = archive();
    return s;
}

// Returns null if the collector refuses to start or does not report "archiving" within 15 seconds.
// Callers check the pointer and print said(), which then holds the reason or the notes so far.
std::unique_ptr<Collector> TestCollector::start(const CollectSettings &s)
{
    // Each run starts with no notes, so a caller's search cannot match a line of an earlier run.
    m_notes.clear();
    auto collector = std::make_unique<Collector>(s);
    // Connected before start() is called, so notes and failures that come during the start are
    // kept as well.
    connect(collector.get(), &Collector::note, this,
            [this](const QString &line) { m_notes << line; });
    connect(collector.get(), &Collector::failed, this, [this](const QString &line) {
        m_failed = true;
        m_notes << line;
    });
    QString error;
    if (!collector->start(error)) {
        m_notes << error;
        return {};
    }
    QDeadlineTimer deadline(15000);
    // Any note ends the wait, not just the one looked for, so the text is checked again each time
    // round. The deadline covers all rounds together, and the wait is at least 1 ms even if the
    // deadline passes between the check and the call.
    while (!said().contains(u"archiving") && !deadline.hasExpired()) {
        QSignalSpy spy(collector.get(), &Collector::note);
        spy.wait(int(std::max<qint64>(deadline.remainingTime(), 1)));
    }
    if (!said().contains(u"archiving"))
        return {};
    return collector;
}

void TestCollector::stop(Collector &collector)
{
    // wait() counts only a signal that arrives while it runs, so this relies on stopped coming
    // from the event loop and not from within stop() itself.
    QSignalSpy stopped(&collector, &Collector::stopped);
    collector.stop();
    QVERIFY(stopped.wait(10000));
}

void TestCollector::publish(const QList<QPair<QString, QByteArray>> &messages)
{
    QString error;
    // A failed check returns from this helper only; the test function carries on, though it is
    // already marked as failed.
    QVERIFY2(m_broker->publish(messages, &error), qPrintable(error));
}

// Counts whole 24-byte records over all of the meter's day files, side files included. A folder
// that does not exist yet gives 0 and a half-written record is rounded away (47 bytes count as 1),
// so tests can poll this while the collector writes.
qint64 TestCollector::records(const QString &meter) const
{
    qint64 bytes = 0;
    const QDir folder(QDir(archive()).filePath(meter));
    for (const QFileInfo &file :
         folder.entryInfoList({QStringLiteral("*.MAS")}, QDir::Files | QDir::System))
        bytes += file.size();
    return bytes / 24;
}

void TestCollector::nextRunResumesTheSession()
{
    // What is published while no collector runs waits in its session on
    // the broker; the next run takes it up, and each reading is archived
    // once, in order.
    const QUuid session = QUuid::createUuid();
    QList<QPair<QString, QByteArray>> messages;
    QByteArray published;
    for (int seq = 1; seq <= 60; ++seq) {
        const ReadingMessage m = TestMessages::reading("bench4", session, seq,
                                                       TestMessages::timeAt(seq * 100), 1000 + seq);
        messages << qMakePair(topicOf("bench4"), m.encode());
        // The day file holds the bare records one after another, so the bytes of the 60 records
        // joined in order are what it must contain at the end.
        published += QByteArray(reinterpret_cast<const char *>(&m.record), sizeof m.record);
    }
    auto collector = start(settings());
    QVERIFY2(collector, qPrintable(said()));
    QVERIFY2(said().contains(u"(a new session)"), qPrintable(said()));
    // The readings go out in three parts: 1 to 20 to the first run, 21 to 50 while no collector
    // exists, and 51 to 60 to the second run.
    publish(messages.first(20));
    QTRY_COMPARE_WITH_TIMEOUT(records("bench4"), 20, 15000);
    stop(*collector);
    // The collector must be stopped and gone before the next publish, or it could receive those
    // readings itself and nothing would wait on the broker.
    collector.reset();

    publish(messages.sliced(20, 30));
    collector = start(settings());
    QVERIFY2(collector, qPrintable(said()));
    QVERIFY2(said().contains(u"(its session kept what was published meanwhile)"),
             qPrintable(said()));
    QTRY_COMPARE_WITH_TIMEOUT(records("bench4"), 50, 15000);
    publish(messages.sliced(50));
    QTRY_COMPARE_WITH_TIMEOUT(records("bench4"), 60, 15000);
    const Collector::Status status = collector->status();
    // The counts belong to this run alone: 30 readings kept by the broker and 10 published live
    // make 40, not 60. No repeats means none of the first 20 came again, and nothing missing means
    // 21 was taken as the successor of 20 from the run before.
    QCOMPARE(status.written, 40);
    QCOMPARE(status.repeats, 0);
    QCOMPARE(status.missing, 0);
    QFile day(QDir(archive()).filePath(QStringLiteral("bench4/2026-12-17.MAS")));
    QVERIFY(day.open(QIODevice::ReadOnly));
    QCOMPARE(day.readAll(), published);
    stop(*collector);
    QVERIFY2(!m_failed, qPrintable(said()));
}

void TestCollector::forgedSequenceNumberHidesNoReadings()
{
    // Anyone who reads a meter's session can publish under it: one reading
    // numbered 2^53 among 80 real ones.
    const QUuid session = QUuid::createUuid();
    // The forged number comes right after reading 1. If it became the mark to compare with, the 79
    // real readings that follow would all look old.
    QList<QPair<QString, QByteArray>> messages {message("bench1", session, 1),
                                                message("bench1", session, qint64(1) << 53)};
    for (int seq = 2; seq <= 80; ++seq)
        messages << message("bench1", session, seq);
    auto collector = start(settings());
    QVERIFY2(collector, qPrintable(said()));
    publish(messages);
    QTRY_COMPARE_WITH_TIMEOUT(records("bench1"), 81, 15000);
    const Collector::Status status = collector->status();
    // The forged reading is archived too: 80 real ones and 1 forged make 81. Neither the jump up
    // to 2^53 nor the return to 2 counts as a gap.
    QCOMPARE(status.written, 81);
    QCOMPARE(status.missing, 0);
    QVERIFY2(said().contains(u"far out of sequence"), qPrintable(said()));
    stop(*collector);
    QVERIFY(!m_failed);

    // Nor does the ledger keep it as a mark for the next run.
    m_notes.clear();
    collector.reset();
    collector = start(settings());
    QVERIFY2(collector, qPrintable(said()));
    // Reading 80 is in the archive already and 81 is new, so one is a repeat and one is written,
    // taking the file from 81 to 82 records. With 2^53 remembered, 81 could pass for an old
    // number.
    publish({message("bench1", session, 80), message("bench1", session, 81)});
    // Waits for the sum of both counters, so that both messages are dealt with before either
    // counter is checked for its exact value.
    QTRY_COMPARE_WITH_TIMEOUT(collector->status().written + collector->status().repeats, 2, 15000);
    QCOMPARE(collector->status().written, 1);
    QCOMPARE(records("bench1"), 82);
    stop(*collector);
}

void TestCollector::metersPastTheLimitAreRefused_data()
{
    QTest::addColumn<int>("maxMeters");
    QTest::addColumn<qint64>("ledgerCapacity");
    QTest::addColumn<QString>("reason");
    // In each row only one limit stands at two meters, and the expected reason tells which one
    // turned the others away. In the second row 100 meters is out of reach for the four that
    // publish.
    QTest::newRow("the run's limit") << 2 << qint64(0) << "this collector archives 2 meters";
    QTest::newRow("a full book of ledgers")
        << 100 << qint64(2) << "holds as many meters as it can (2)";
}

void TestCollector::metersPastTheLimitAreRefused()
{
    QFETCH(int, maxMeters);
    QFETCH(qint64, ledgerCapacity);
    QFETCH(QString, reason);
    CollectSettings s = settings();
    s.maxMeters = maxMeters;
    s.ledgerCapacity = ledgerCapacity;
    const QUuid session = QUuid::createUuid();
    for (int run = 0; run < 2; ++run) {
        // Every run goes on with the meters it knows: names the broker
        // delivers again never stop it.
        m_notes.clear();
        auto collector = start(s);
        QVERIFY2(collector, qPrintable(said()));
        QList<QPair<QString, QByteArray>> messages;
        // Run 0 publishes numbers 1 and 2, run 1 publishes 3 and 4, each for all four meters.
        // Within a number m1 and m2 come first, so they take the two places in the first run and
        // keep them in the second.
        for (int seq = 1 + 2 * run; seq <= 2 + 2 * run; ++seq) {
            for (const char *meter : {"m1", "m2", "m3", "m4"})
                messages << message(meter, session, seq);
        }
        publish(messages);
        QTRY_COMPARE_WITH_TIMEOUT(records("m2"), 2 * (run + 1), 15000);
        // The last message is one of m4, so m2 can be complete while refusals are still to come.
        // Of the 8 messages in a run, 4 are written and 4 are past the limit; those count as
        // rejected as well, but not as refused.
        QTRY_COMPARE_WITH_TIMEOUT(collector->status().pastLimit, 4, 15000);
        QCOMPARE(collector->status().written, 4);
        QCOMPARE(collector->status().rejected, 4);
        QCOMPARE(collector->status().refused, 0);
        QCOMPARE(records("m1"), 2 * (run + 1));
        // Nothing left behind for a name turned away: no folder, no entry
        // in the summary, one line a minute for all of them.
        for (const char *meter : {"m3", "m4"})
            QVERIFY(!QFileInfo::exists(QDir(archive()).filePath(QLatin1String(meter))));
        QCOMPARE(collector->meters().size(), 2u);
        // Has to be checked before the collector stops, as the closing line also contains "turned
        // away".
        QCOMPARE(said().count(u"turned away"), 1);
        QVERIFY2(said().contains(u"meter m3: turned away: "), qPrintable(said()));
        QVERIFY2(said().contains(reason), qPrintable(said()));
        stop(*collector);
        QVERIFY2(!m_failed, qPrintable(said()));
        // Four messages were turned away and the first, of m3, had a line of its own, which leaves
        // 3 for the closing line.
        QVERIFY2(said().contains(u"3 more messages of meters past the limit turned away"),
                 qPrintable(said()));
    }
}

void TestCollector::linkedMeterFolderStopsThatMeterOnly()
{
    const QString outside = m_dir->filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(QDir().mkpath(archive()));
    // The link is in place before the collector first sees the meter, so it meets the link where
    // it would make the folder itself.
    QVERIFY(QFile::link(outside, QDir(archive()).filePath(QStringLiteral("bench2"))));
    auto collector = start(settings());
    QVERIFY2(collector, qPrintable(said()));
    const QUuid session = QUuid::createUuid();
    publish({message("bench2", session, 1), message("bench1", session, 1),
             message("bench2", session, 2), message("bench1", session, 2)});
    QTRY_COMPARE_WITH_TIMEOUT(records("bench1"), 2, 15000);
    // Both bench2 messages are counted as refused, but the meter is named in just one note. The
    // empty target shows that nothing was written through the link.
    QTRY_COMPARE_WITH_TIMEOUT(collector->status().refused, 2, 15000);
    QCOMPARE(said().count(u"meter bench2 is refused"), 1);
    QVERIFY2(said().contains(u"bench2: it is a link"), qPrintable(said()));
    QVERIFY(QDir(outside).isEmpty());
    stop(*collector);
    QVERIFY2(!m_failed, qPrintable(said()));
}

void TestCollector::linkedStateFolderIsRefused()
{
    const QString outside = m_dir->filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(QDir().mkpath(archive()));
    QVERIFY(QFile::link(outside, QDir(archive()).filePath(QStringLiteral(".voltari-collect"))));
    // Unlike a linked meter folder, which costs only that meter, a linked state folder stops the
    // whole start. The reason is the error start() puts into the notes.
    QVERIFY(!start(settings()));
    QVERIFY2(said().contains(u".voltari-collect: it is a link"), qPrintable(said()));
    QVERIFY(QDir(outside).isEmpty());
}

void TestCollector::clientIdHasTheArchivesRandomKey()
{
    const QString keyFile = archive() + QStringLiteral("/.voltari-collect/client-key");
    auto collector = start(settings());
    QVERIFY2(collector, qPrintable(said()));
    const QString id = collector->clientId();
    // Built from the folder as the collector reports it, since the id depends on that text and
    // archive() might spell the path differently.
    const QString base = CollectSettings::defaultClientId(
        QSysInfo::machineHostName(), collector->folder(), QStringLiteral("voltari"));
    // The 33 extra characters are the dash and a key of 32.
    QVERIFY2(id.startsWith(base + u'-') && id.size() == base.size() + 33, qPrintable(id));
    stop(*collector);
    // Takes the owner's read and write bits away and expects nothing to remain, so any access for
    // group or others, or an execute bit, fails the test.
    QCOMPARE(QFileInfo(keyFile).permissions()
                 & ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
             QFile::Permissions());
    collector.reset();

    // The same for the next run; another archive has another key.
    collector = start(settings());
    QVERIFY(collector);
    QCOMPARE(collector->clientId(), id);
    stop(*collector);
    collector.reset();
    CollectSettings other = settings();
    other.folder = m_dir->filePath(QStringLiteral("other"));
    collector = start(other);
    QVERIFY(collector);
    // Compares the last 32 characters only. The ids as a whole would differ anyway, because the
    // folder is part of the base.
    QVERIFY(collector->clientId().right(32) != id.right(32));
    stop(*collector);
    collector.reset();

    // A key given by a link is refused; an id given on the command line wins.
    QVERIFY(QFile::remove(keyFile));
    // The target "elsewhere" is never created, so the refusal is about the link itself and not
    // about what it leads to. The old key has to be removed first, as QFile::link() does not
    // replace an existing file.
    QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("elsewhere")), keyFile));
    m_notes.clear();
    QVERIFY(!start(settings()));
    QVERIFY2(said().contains(u"client-key: it is a link"), qPrintable(said()));
    CollectSettings given = settings();
    given.clientId = QStringLiteral("lab-collector");
    // The linked key file is still there; with an id given, it no longer keeps the collector from
    // starting.
    collector = start(given);
    QVERIFY2(collector, qPrintable(said()));
    QCOMPARE(collector->clientId(), QStringLiteral("lab-collector"));
    stop(*collector);
}

void TestCollector::earlierArchiveKeepsItsClientId()
{
    // An archive of an earlier collector: the broker keeps its session
    // under the id it had, so that id stays.
    const QString state = archive() + QStringLiteral("/.voltari-collect");
    QVERIFY(QDir().mkpath(state));
    {
        // A ledger book without a client key beside it is what marks the archive as an earlier
        // one. The inner scope closes the file, so its 64 bytes are on disk before the collector
        // opens it.
        QFile book(state + QStringLiteral("/ledgers"));
        QVERIFY(book.open(QIODevice::WriteOnly));
        book.write(QByteArray("VOLTARI LEDGERS1").leftJustified(64, '\0'));
    }
    auto collector = start(settings());
    QVERIFY2(collector, qPrintable(said()));
    // The id is the bare default, with no dash and key after it. The key file then says "none" in
    // place of a key.
    QCOMPARE(collector->clientId(),
             CollectSettings::defaultClientId(QSysInfo::machineHostName(), collector->folder(),
                                              QStringLiteral("voltari")));
    QVERIFY2(said().contains(u"keep the client id of earlier versions"), qPrintable(said()));
    stop(*collector);
    QFile key(state + QStringLiteral("/client-key"));
    QVERIFY(key.open(QIODevice::ReadOnly));
    QCOMPARE(key.readAll(), QByteArray("none\n"));
}

void TestCollector::twoSessionsOfOneName_data()
{
    QTest::addColumn<bool>("atOnce");
    QTest::newRow("at once: the second in a file of its own") << true;
    QTest::newRow("one after the other: one day file") << false;
}

void TestCollector::twoSessionsOfOneName()
{
    QFETCH(bool, atOnce);
    // Declared before the collector, whose clock function refers to it, so it outlives the
    // collector. It counts milliseconds and moves only when the test moves it.
    std::int64_t clock = 0;
    auto collector = start(settings());
    QVERIFY2(collector, qPrintable(said()));
    collector->setClock([&clock] { return clock; });
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    constexpr int Readings = 20;
    QList<QPair<QString, QByteArray>> messages[2];
    QByteArray published[2];
    for (int seq = 1; seq <= Readings; ++seq) {
        for (int i = 0; i < 2; ++i) {
            const ReadingMessage m = TestMessages::reading("bench3", i == 0 ? first : second, seq,
                                                           TestMessages::timeAt(seq * 100 + i * 50),
                                                           1000 * (i + 1) + seq);
            messages[i] << qMakePair(topicOf("bench3"), m.encode());
            published[i] += QByteArray(reinterpret_cast<const char *>(&m.record), sizeof m.record);
        }
    }
    if (atOnce) {
        QList<QPair<QString, QByteArray>> interleaved;
        for (int seq = 0; seq < Readings; ++seq)
            interleaved << messages[0][seq] << messages[1][seq];
        publish(interleaved);
    } else {
        // The first session ends (its publisher stops) before the second
        // begins.
        publish(messages[0]);
        // All of the first session must be archived before the clock moves, or its late readings
        // would count as arriving 10 seconds on and the session would still look live.
        QTRY_COMPARE_WITH_TIMEOUT(records("bench3"), Readings, 15000);
        clock += 10'000;
        publish(messages[1]);
    }
    QTRY_COMPARE_WITH_TIMEOUT(records("bench3"), 2 * Readings, 15000);
    const QDir folder(QDir(archive()).filePath(QStringLiteral("bench3")));
    const auto contents = [&](const QString &name) {
        QFile file(folder.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QString sideFile
        = QStringLiteral("2026-12-17.%1.MAS").arg(second.toString(QUuid::WithoutBraces));
    QCOMPARE(contents(QStringLiteral("2026-12-17.MAS")),
             atOnce ? published[0] : published[0] + published[1]);
    // A file that cannot be opened reads as empty, so one expression serves both rows. The count
    // of files below makes sure that no empty side file is left in the second row.
    QCOMPARE(contents(sideFile), atOnce ? published[1] : QByteArray());
    QCOMPARE(folder.entryList({QStringLiteral("*.MAS")}).size(), atOnce ? 2 : 1);
    const QString clash = QStringLiteral("meter bench3: two sessions publish under this name at "
                                         "once (%1, %2); the second goes to %3; give each meter a "
                                         "name of its own")
                              .arg(first.toString(QUuid::WithoutBraces),
                                   second.toString(QUuid::WithoutBraces), sideFile);
    QCOMPARE(said().count(u"two sessions publish"), atOnce ? 1 : 0);
    if (atOnce) {
        QVERIFY2(m_notes.contains(clash), qPrintable(said()));
        // Then once a minute while it lasts.
        clock += 60'000;
        // The clash note already stood for the first of the 20 side readings, which leaves 19.
        // Nothing more is published, so moving the clock by a minute is enough to bring this line.
        QTRY_VERIFY2_WITH_TIMEOUT(
            said().contains(u"meter bench3: 19 more readings of a second session went to a file "
                            "of their own in the last minute"),
            qPrintable(said()), 15000);
    }
    stop(*collector);
    QVERIFY2(!m_failed, qPrintable(said()));
}

QTEST_GUILESS_MAIN(TestCollector)
#include "tst_collector.moc"
