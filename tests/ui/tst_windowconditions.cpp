// SPDX-License-Identifier: GPL-3.0-or-later
#include "conditionsdialog.h"
#include "scriptedseriallink.h"
#include "statustext.h"
#include "uitestsupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

using State = AcquisitionController::State;

// Run > Conditions... over a scripted meter link: what the dialog takes,
// the wait text while the run waits and logs, and the start and stop that
// the readings bring about.
class TestWindowConditions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { WindowFixture::setUpApplication(); }
    void init();
    void cleanup();

    void waitsThenLogsUntilTheCutOff();
    void refusesFieldsThatDoNotRead_data();
    void refusesFieldsThatDoNotRead();

private:
    // Valid only between init() and cleanup(), while the fixture holds a window.
    MainWindow &w() { return *m_f.window; }
    StatusText *waitText() const { return m_f.child<StatusText>("WaitText"); }
    ConditionsDialog *openDialog();
    static void choose(ConditionsDialog *dialog, const char *name, int index);
    static void type(ConditionsDialog *dialog, const char *name, const QString &text);
    void send(const QByteArray &frame) { m_link->send(frame); }
    static QByteArray ampsFrame(int tenths);

    // Declared before the fixture and so destroyed after it, because the window works with a plain
    // pointer to this link.
    std::unique_ptr<ScriptedSerialLink> m_link;
    WindowFixture m_f;
};

void TestWindowConditions::init()
{
    m_link = std::make_unique<ScriptedSerialLink>(QStringList {"meter"});
    MainWindow::Options options;
    options.serial = m_link.get();
    m_f.open(options);
    m_link->plugIn("meter");
    // Scanning is off and the probe interval is a day, 86,400,000 ms, so what the window receives
    // is what the test sends.
    w().acquisition().setAutoScan(false);
    w().acquisition().setProbeInterval(24 * 3600 * 1000);
}

void TestWindowConditions::cleanup()
{
    // Read before close(), and checked last: a failing QVERIFY2 returns at once, which would
    // otherwise skip closing the window and the link.
    const bool unscripted = m_f.prompter && m_f.prompter->unscripted;
    m_f.close();
    // After the window, which still points to the link until it is closed.
    m_link.reset();
    QVERIFY2(!unscripted, "the window asked something the test did not expect");
}

// Gives null both when there is no dialog and when it is not showing, so callers need a single
// check.
ConditionsDialog *TestWindowConditions::openDialog()
{
    m_f.action("Conditions")->trigger();
    // Shown at once, window-modal, with no loop of its own.
    auto *dialog = w().findChild<ConditionsDialog *>();
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

// The tests pass ConditionFields values as the index, so the entries of each box have to stand in
// the order of those enums.
void TestWindowConditions::choose(ConditionsDialog *dialog, const char *name, int index)
{
    dialog->findChild<QComboBox *>(QString::fromLatin1(name))->setCurrentIndex(index);
}

void TestWindowConditions::type(ConditionsDialog *dialog, const char *name, const QString &text)
{
    dialog->findChild<QLineEdit *>(QString::fromLatin1(name))->setText(text);
}

QByteArray TestWindowConditions::ampsFrame(int tenths)
{
    // The count goes low byte first: 25 gives 0x19, 0x00. The length is passed explicitly because
    // the frame contains zero bytes, and without it the array would end at the first of them.
    const char bytes[9]
        = {char(0x55), char(8), 0, 0, char(tenths & 0xFF), char(tenths >> 8), 0, 0, char(0x02)};
    return QByteArray(bytes, 9);
}

void TestWindowConditions::waitsThenLogsUntilTheCutOff()
{
    ConditionsDialog *dialog = openDialog();
    QVERIFY(dialog);
    // Start and stop have different levels, so 3.1 V can start the logging without ending it.
    choose(dialog, "StartChoice", int(ConditionFields::Start::Below));
    type(dialog, "StartLevel", QStringLiteral("3.2V"));
    choose(dialog, "StopChoice", int(ConditionFields::Stop::Below));
    type(dialog, "StopLevel", QStringLiteral("3.0V"));
    dialog->accept();
    QVERIFY(!dialog->isVisible());

    w().Start_Click();
    // The link is already being read while the start condition is unmet; waiting holds back the
    // log, not the acquisition.
    QCOMPARE(w().acquisition().state(), State::Acquiring);
    QVERIFY(waitText()->isVisible());
    QCOMPARE(waitText()->status(), QStringLiteral("Waiting: V falls below 3.2 V"));

    send(MeterScript::voltsFrame(3.3));
    QCOMPARE(m_f.session().log().count(), 0);
    // Waiting, the meter is still watched: the panel shows the reading.
    QCOMPARE(m_f.session().panel().mainText.trimmedText(QLocale::c()), QStringLiteral("3.300"));
    // Amperes never reach a level in volts, and the wait text says so.
    send(ampsFrame(25));
    QCOMPARE(waitText()->status(),
             QStringLiteral("Waiting: V falls below 3.2 V (3.2 V never matches DC A readings)"));
    QCOMPARE(m_f.session().log().count(), 0);

    // 3.1 is below 3.2, and the reading that meets the start condition is itself the first one
    // logged.
    send(MeterScript::voltsFrame(3.1));
    QCOMPARE(m_f.session().log().count(), 1);
    QCOMPARE(waitText()->status(), QStringLiteral("Until V falls below 3.0 V"));
    QVERIFY(m_f.toolButton(6)->isChecked());
    // Below is strict: 3.0 V does not meet "below 3.0 V", so both readings are logged and the run
    // goes on, 1 + 2 = 3.
    send(MeterScript::voltsFrame(3.05) + MeterScript::voltsFrame(3.0));
    QCOMPARE(m_f.session().log().count(), 3);

    // The cut-off reading is the last one logged, and logging ends as Stop
    // ends it: the reading that came in the same read is not logged.
    send(MeterScript::voltsFrame(2.95) + MeterScript::voltsFrame(2.9));
    QCOMPARE(m_f.session().log().count(), 4);
    // Index 3 is the fourth and last record; 2950 is the 2.95 V reading, so it was the 2.9 V one
    // that was left out.
    QCOMPARE(m_f.session().log().at(3).mainCount(), 2950);
    QCOMPARE(w().acquisition().state(), State::Idle);
    QVERIFY(!waitText()->isVisible());
    QVERIFY(m_f.toolButton(5)->isChecked());
    QVERIFY(!m_f.toolButton(6)->isChecked());

    // The next Start waits again, from the beginning.
    w().Start_Click();
    QCOMPARE(waitText()->status(), QStringLiteral("Waiting: V falls below 3.2 V"));
    send(MeterScript::voltsFrame(2.9));
    // The four records of the first run are still there, and this reading, being below 3.2 V,
    // becomes the fifth.
    QCOMPARE(m_f.session().log().count(), 5);
    w().Stop_Click();
    QVERIFY(!waitText()->isVisible());
}

// Each row spoils one field and names the stop choice that goes with it, so the refusal can only
// come from that field.
void TestWindowConditions::refusesFieldsThatDoNotRead_data()
{
    QTest::addColumn<int>("stop");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");

    QTest::newRow("a level without its unit") << int(ConditionFields::Stop::Below) << "StopLevel"
                                              << "3.0";
    QTest::newRow("a duration that is none")
        << int(ConditionFields::Stop::AfterDuration) << "StopDuration"
        << "soon";
    // The interval is checked although no stop condition is chosen.
    QTest::newRow("an interval that is none") << int(ConditionFields::Stop::None) << "Every"
                                              << "often";
}

void TestWindowConditions::refusesFieldsThatDoNotRead()
{
    QFETCH(int, stop);
    QFETCH(QString, field);
    QFETCH(QString, text);
    ConditionsDialog *dialog = openDialog();
    QVERIFY(dialog);
    choose(dialog, "StopChoice", stop);
    type(dialog, field.toLatin1(), text);
    dialog->accept();
    // Refusing means staying open, with the reason in the Problem label and the offending text
    // quoted in it.
    QVERIFY(dialog->isVisible());
    auto *problem = dialog->findChild<QLabel *>(QStringLiteral("Problem"));
    QVERIFY(problem->isVisible());
    QVERIFY2(problem->text().contains(text), qPrintable(problem->text()));
    // Closes the dialog without taking the fields, as Cancel would.
    dialog->reject();
    // Nothing was set: Start logs at once, as without conditions.
    w().Start_Click();
    send(MeterScript::voltsFrame(3.3));
    // 3.3 V is logged as the first reading, so no start condition was left behind by the refused
    // dialog.
    QCOMPARE(m_f.session().log().count(), 1);
    QVERIFY(!waitText()->isVisible());
    w().Stop_Click();
}

QTEST_MAIN(TestWindowConditions)
#include "tst_windowconditions.moc"
