// SPDX-License-Identifier: GPL-3.0-or-later
#include "statustext.h"

#include <QTest>

// The status text box alone: the whole message where it fits, else its
// start with "…" and the whole of it as the tool tip.
class TestStatusText : public QObject
{
    Q_OBJECT

private slots:
    void messageWholeOrCutAtItsEnd_data();
    void messageWholeOrCutAtItsEnd();
    void asksForTheRoomTheMessageNeeds();
};

void TestStatusText::messageWholeOrCutAtItsEnd_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("width"); // 0: the width it asks for
    QTest::addColumn<bool>("cut");

    const QString lost = QStringLiteral("COM16 disconnected - waiting for it to return");
    const QString looking = QStringLiteral("Looking for the meter on COM16...");
    QTest::newRow("lost, its own width") << lost << 0 << false;
    QTest::newRow("lost, narrow") << lost << 120 << true;
    QTest::newRow("lost, very narrow") << lost << 30 << true;
    QTest::newRow("looking, its own width") << looking << 0 << false;
    QTest::newRow("looking, narrow") << looking << 100 << true;
    QTest::newRow("nothing to say") << QString() << 100 << false;
}

void TestStatusText::messageWholeOrCutAtItsEnd()
{
    QFETCH(QString, status);
    QFETCH(int, width);
    QFETCH(bool, cut);

    StatusText box;
    box.setStatus(status);
    box.resize(width > 0 ? width : box.sizeHint().width(), 18);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(box.status(), status);

    const QString shown = box.text();
    if (!cut) {
        QCOMPARE(shown, status);
        QVERIFY(box.toolTip().isEmpty());
    } else {
        // The start stays, where the words that matter are.
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        QVERIFY2(status.startsWith(shown.chopped(1)), qPrintable(shown));
        QCOMPARE(box.toolTip(), status);
    }
    QCOMPARE(box.cursorPosition(), 0);
}

void TestStatusText::asksForTheRoomTheMessageNeeds()
{
    StatusText box;
    box.show();
    box.setStatus(QStringLiteral("Short"));
    const int shortWidth = box.sizeHint().width();
    box.setStatus(QStringLiteral("A much longer message than the short one"));
    QVERIFY(box.sizeHint().width() > shortWidth);
    // Widened again after being cut, it shows the whole message.
    box.resize(40, 18);
    QVERIFY(box.text() != box.status());
    box.resize(box.sizeHint().width(), 18);
    QCOMPARE(box.text(), box.status());
    QVERIFY(box.toolTip().isEmpty());
}

QTEST_MAIN(TestStatusText)
#include "tst_statustext.moc"
