// SPDX-License-Identifier: GPL-3.0-or-later
#include "metersession.h"
#include "summaryintervaldialog.h"
#include "uitestsupport.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

// File > Export Summary through the window: the interval's dialog, the
// save dialog, the file and the messages.
class TestSummaryExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { WindowFixture::setUpApplication(); }
    void init();
    void cleanup();

    void intervalMustBeASpan_data();
    void intervalMustBeASpan();
    void dialogWritesTheFile_data();
    void dialogWritesTheFile();
    void timeOutsideIsAgainstTheMetersLimits();
    void cancelledIntervalAsksNothingMore();
    void unwritableTargetSaysWhy();

private:
    // Opens the interval dialog from the menu, as the user does.
    SummaryIntervalDialog *openDialog();
    // Chooses `file`, runs File > Export Summary... at `interval`: whether it was written.
    bool exportSummary(const QString &file, const QString &interval);

    WindowFixture m_f;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSummaryExport::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_f.open();
}

void TestSummaryExport::cleanup()
{
    const bool unscripted = m_f.prompter->unscripted;
    m_f.close();
    m_dir.reset();
    QVERIFY2(!unscripted, "the window asked something the test did not expect");
}

bool TestSummaryExport::exportSummary(const QString &file, const QString &interval)
{
    m_f.prompter->choose(file);
    QSignalSpy finished(&m_f.session(), &LogSession::exportFinished);
    SummaryIntervalDialog *dialog = openDialog();
    if (!dialog || !QTest::qWaitFor([dialog] { return dialog->isVisible(); }))
        return false;
    dialog->intervalBox()->setCurrentText(interval);
    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    return (finished.count() == 1 || finished.wait(60'000)) && finished.first().first().toBool();
}

SummaryIntervalDialog *TestSummaryExport::openDialog()
{
    QAction *action = m_f.window->findChild<QAction *>(QStringLiteral("ExportSummary"));
    if (!action || !action->isEnabled())
        return nullptr;
    action->trigger();
    return m_f.window->findChild<SummaryIntervalDialog *>();
}

void TestSummaryExport::intervalMustBeASpan_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("ms"); // 0: refused
    QTest::newRow("picked from the list") << QStringLiteral("10 min") << qint64(600'000);
    QTest::newRow("typed") << QStringLiteral("30s") << qint64(30'000);
    QTest::newRow("below a second") << QStringLiteral("500ms") << qint64(0);
    QTest::newRow("no span") << QStringLiteral("often") << qint64(0);
}

void TestSummaryExport::intervalMustBeASpan()
{
    QFETCH(QString, typed);
    QFETCH(qint64, ms);
    m_f.receive(3);
    SummaryIntervalDialog *dialog = openDialog();
    QVERIFY(dialog);
    dialog->intervalBox()->setCurrentText(typed);
    QCOMPARE(dialog->intervalMs(), ms);
    auto *ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    QCOMPARE(ok->isEnabled(), ms > 0);
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("IntervalError"))->isVisibleTo(dialog),
             ms == 0);
    dialog->reject();
}

void TestSummaryExport::dialogWritesTheFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("start");
    QTest::newRow("CSV") << QStringLiteral("run.csv")
                         << QByteArray("Start,Func,Unit,Readings,Overloads,Min,Mean,Max,");
    QTest::newRow("workbook") << QStringLiteral("run.xlsx") << QByteArray("PK\x03\x04");
}

void TestSummaryExport::dialogWritesTheFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, start);
    const QString file = m_dir->filePath(name);
    m_f.receive(40);
    QVERIFY(exportSummary(file, QStringLiteral("10s")));

    const QStringList texts = m_f.prompter->texts();
    QCOMPARE(
        texts,
        QStringList({QStringLiteral("file:Export Summary to:"),
                     QStringLiteral("Export Summary to:") + file + QStringLiteral(" complete.")}));
    const ScriptedPrompter::Asked asked = m_f.prompter->asked.first();
    QVERIFY(asked.request.confirmOverwrite);
    QCOMPARE(asked.request.filters.size(), 2);
    QFile out(file);
    QVERIFY(out.open(QIODevice::ReadOnly));
    QVERIFY(out.readAll().startsWith(start));
    QCOMPARE(m_f.session().busy(), LogSession::Busy::None);
}

void TestSummaryExport::timeOutsideIsAgainstTheMetersLimits()
{
    // Every reading in volts is above a high limit of -1 kV: each V row's
    // whole span is outside, each other kind's none of it.
    KindLimits limits;
    limits.setUnitLimits(QStringLiteral("V"), {std::nullopt, -1000.0});
    m_f.window->meter().alarm().setLimits(limits);
    const QString file = m_dir->filePath(QStringLiteral("outside.csv"));
    m_f.receive(40);
    QVERIFY(exportSummary(file, QStringLiteral("1h")));

    QFile out(file);
    QVERIFY(out.open(QIODevice::ReadOnly | QIODevice::Text));
    const QList<QByteArray> header = out.readLine().trimmed().split(',');
    const qsizetype unit = header.indexOf("Unit");
    const qsizetype outside = header.indexOf("Outside limits (s)");
    QVERIFY(unit >= 0 && outside >= 0);
    int volts = 0;
    while (!out.atEnd()) {
        const QList<QByteArray> cells = out.readLine().trimmed().split(',');
        const double seconds = cells.value(outside).toDouble();
        if (cells.value(unit) == "V") {
            ++volts;
            QVERIFY2(seconds > 0, cells.join(',').constData());
        } else {
            QCOMPARE(seconds, 0.0);
        }
    }
    QVERIFY(volts > 0);
}

void TestSummaryExport::cancelledIntervalAsksNothingMore()
{
    m_f.receive(3);
    SummaryIntervalDialog *dialog = openDialog();
    QVERIFY(dialog);
    dialog->reject();
    QVERIFY(m_f.prompter->asked.isEmpty());
    QVERIFY(QDir(m_dir->path()).isEmpty());
}

void TestSummaryExport::unwritableTargetSaysWhy()
{
    const QString file = m_dir->filePath(QStringLiteral("none/run.csv"));
    m_f.receive(3);
    m_f.prompter->choose(file);
    QSignalSpy finished(&m_f.session(), &LogSession::exportFinished);
    SummaryIntervalDialog *dialog = openDialog();
    QVERIFY(dialog);
    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    QVERIFY(finished.count() == 1 || finished.wait(60'000));
    QCOMPARE(finished.first().first().toBool(), false);
    const ScriptedPrompter::Asked warning = m_f.prompter->asked.last();
    QCOMPARE(warning.title, QStringLiteral("Warning"));
    QCOMPARE(warning.icon, Prompter::Icon::Critical);
    QVERIFY2(warning.text.contains(file), qPrintable(warning.text));
    QVERIFY(!QFile::exists(file));
}

QTEST_MAIN(TestSummaryExport)
#include "tst_summaryexport.moc"
