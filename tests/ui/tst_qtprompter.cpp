// SPDX-License-Identifier: GPL-3.0-or-later
#include "qtprompter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>

// Qt's prompter: a notice is said without stopping the caller, and stays to
// be read after the window it was said over has gone.
class TestQtPrompter : public QObject
{
    Q_OBJECT

private slots:
    void noticeOutlivesItsWindow();
};

void TestQtPrompter::noticeOutlivesItsWindow()
{
    auto window = std::make_unique<QWidget>();
    window->show();
    QtPrompter prompter(window.get());
    const QString text = QStringLiteral("3 readings are still waiting for the broker.");
    prompter.notice(QStringLiteral("Voltari"), text);

    // Returned at once: nothing modal stands in the way.
    QVERIFY(!QApplication::activeModalWidget());
    QPointer<QMessageBox> box;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == u"Notice")
            box = qobject_cast<QMessageBox *>(w);
    }
    QVERIFY(box);
    QTRY_VERIFY(box->isVisible());
    QCOMPARE(box->text(), text);
    QCOMPARE(box->windowTitle(), QStringLiteral("Voltari"));

    window.reset();
    QVERIFY(box && box->isVisible());
    box->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(!box);
}

QTEST_MAIN(TestQtPrompter)
#include "tst_qtprompter.moc"
