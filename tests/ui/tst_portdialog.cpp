// SPDX-License-Identifier: GPL-3.0-or-later
#include "portdialog.h"
#include "pseudoterminal.h"
#include "serialcomponent.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPort>
#include <QTest>

// Checks the port dialog on pseudo-terminals: which ports it lists, what OK and Cancel leave in
// its results, and what its device label says. Before each test init() opens three lines and gives
// their paths, in order, to a SerialComponent, so m_lines[0] to m_lines[2] are COM1 to COM3. Each
// dialog is built on a component, a scanning flag and a port number, and is worked through its
// widgets without being run modally. The last test uses a second component, whose table follows a
// port list the test can change.
class TestPortDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listsThePortsThatOpenNow();
    void portNumberFromText_data();
    void portNumberFromText();
    void okAndCancel();
    void followsTheSystemAndNamesTheDevice();

private:
    std::vector<std::unique_ptr<PseudoTerminal>> m_lines;
    std::unique_ptr<SerialComponent> m_comm;
};

void TestPortDialog::init()
{
    QStringList devices;
    for (int i = 0; i < 3; ++i) {
        auto line = std::make_unique<PseudoTerminal>();
        QVERIFY(line->open());
        devices << line->portPath();
        // Kept until cleanup(), since the component gets the path and not the line itself.
        m_lines.push_back(std::move(line));
    }
    m_comm = std::make_unique<SerialComponent>(PortTable(devices));
}

void TestPortDialog::cleanup()
{
    // The component goes first, so that nothing still refers to a port when its line is destroyed.
    m_comm.reset();
    m_lines.clear();
}

void TestPortDialog::listsThePortsThatOpenNow()
{
    // Another program holds COM2.
    QSerialPort holder(m_comm->ports().device(2));
    // QSerialPort opens a device exclusively, so COM2 cannot be opened a second time while holder
    // lives, and the dialog leaves it out.
    QVERIFY(holder.open(QIODevice::ReadOnly));

    PortDialog dialog(*m_comm, true, 3);
    QStringList items;
    for (int i = 0; i < dialog.combo1()->count(); ++i)
        items << dialog.combo1()->itemText(i);
    QCOMPARE(items, QStringList({"COM1", "COM3"}));
    // The choice goes by port number, not by position: COM3 is the second item here because COM2
    // is missing.
    QCOMPARE(dialog.combo1()->currentText(), QStringLiteral("COM3"));
    QCOMPARE(dialog.deviceLabel()->text(), m_comm->ports().device(3));
    QVERIFY(dialog.optionAuto()->isChecked());
    QVERIFY(!dialog.combo1()->isEnabled());
    // Finding out which ports open must not leave the component's own port open.
    QVERIFY(!m_comm->portOpen());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("SetPort"));
}

void TestPortDialog::portNumberFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("port");
    QTest::newRow("COM7") << QStringLiteral("COM7") << 7;
    QTest::newRow("COM9") << QStringLiteral("COM9") << 9;
    // Both digits must count: the last digit of COM10 alone would give 0, the first digit of COM16
    // alone 1.
    QTest::newRow("COM10") << QStringLiteral("COM10") << 10;
    QTest::newRow("COM16") << QStringLiteral("COM16") << 16;
    // Text without a number gives 0, which is no port, as numbers start at COM1.
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("no number") << QStringLiteral("COM") << 0;
}

void TestPortDialog::portNumberFromText()
{
    QFETCH(QString, text);
    QFETCH(int, port);
    QCOMPARE(PortDialog::portNumberFromText(text), port);
}

void TestPortDialog::okAndCancel()
{
    {
        // Manual mode with a port chosen from the list.
        PortDialog dialog(*m_comm, true, 1);
        dialog.optionManual()->click();
        QVERIFY(dialog.combo1()->isEnabled());
        // findText() gives -1 for a port that is not listed, which would leave no item chosen;
        // COM2 is there because nothing holds it in this test.
        dialog.combo1()->setCurrentIndex(dialog.combo1()->findText("COM2"));
        dialog.commandOK()->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.autoScan());
        QCOMPARE(dialog.portNumber(), 2);
    }
    {
        // Scanning keeps the stored port for the first probe.
        PortDialog dialog(*m_comm, false, 3);
        QVERIFY(dialog.optionManual()->isChecked());
        dialog.optionAuto()->click();
        dialog.commandOK()->click();
        QVERIFY(dialog.autoScan());
        QCOMPARE(dialog.portNumber(), 3);
    }
    {
        // Cancel drops both edits: the results stay at scanning and port 1, as the dialog was
        // built, although its widgets were set to manual and COM3.
        PortDialog dialog(*m_comm, true, 1);
        dialog.optionManual()->click();
        dialog.combo1()->setEditText("COM3");
        dialog.commandCancel()->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(dialog.autoScan());
        QCOMPARE(dialog.portNumber(), 1);
    }
}

namespace {

// The system's port list as a test sets it.
class ListedPorts : public PortSource
{
public:
    // Public, so that a test can change it after the source is handed over; ports() returns
    // whatever it holds at the call.
    QList<PortInfo> list;
    QList<PortInfo> ports() const override { return list; }
};

} // namespace

void TestPortDialog::followsTheSystemAndNamesTheDevice()
{
    auto source = std::make_shared<ListedPorts>();
    source->list = {PortInfo {.device = m_lines[0]->portPath()},
                    PortInfo {.device = m_lines[1]->portPath()}};
    SerialComponent comm(PortTable::following(source));
    const QStringList before = comm.ports().devices();
    QCOMPARE(before.size(), 2);

    // COM1's device is pulled out and an adapter is plugged in.
    source->list.removeIf([&](const PortInfo &p) { return p.device == before[0]; });
    // The line is closed too, so that COM1's device is gone from the list and can no longer be
    // opened.
    for (const auto &line : m_lines)
        if (line->portPath() == before[0])
            line->close();
    const QString adapter = m_lines[2]->portPath();
    source->list << PortInfo {.device = adapter,
                              .description = QStringLiteral("USB Serial"),
                              .manufacturer = QStringLiteral("QinHeng Electronics"),
                              .serialNumber = QStringLiteral("A1B2"),
                              .hasIds = true,
                              .vendorId = 0x1a86,
                              .productId = 0x7523};

    PortDialog dialog(comm, false, 3);
    // Numbers are not reused: the missing device keeps COM1, COM2 does not move, and the adapter
    // becomes COM3, although the source now lists just two ports.
    QCOMPARE(comm.ports().devices(), before + QStringList {adapter});
    QStringList items;
    for (int i = 0; i < dialog.combo1()->count(); ++i)
        items << dialog.combo1()->itemText(i);
    QCOMPARE(items, QStringList({"COM2", "COM3"}));
    QCOMPARE(dialog.combo1()->currentText(), QStringLiteral("COM3"));
    QCOMPARE(dialog.deviceLabel()->text(),
             adapter + QStringLiteral(" - USB Serial, QinHeng Electronics, S/N A1B2 (1a86:7523)"));
    // The label follows typed text even for ports not in the list, and tells a known port whose
    // device is gone from a number the table does not have.
    dialog.combo1()->setEditText(QStringLiteral("COM1"));
    QCOMPARE(dialog.deviceLabel()->text(), before[0] + QStringLiteral(" (absent)"));
    dialog.combo1()->setEditText(QStringLiteral("COM4"));
    QCOMPARE(dialog.deviceLabel()->text(), QStringLiteral("no such port"));
}

QTEST_MAIN(TestPortDialog)
#include "tst_portdialog.moc"
