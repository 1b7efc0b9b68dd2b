// SPDX-License-Identifier: GPL-3.0-or-later
#include "controlhost.h"
#include "trendinterface.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace ComponentModel;

namespace {

// Whether the process has the file mapped, i.e. the system really holds the
// library loaded.
bool isMapped(const QString &path)
{
    // On Linux this file lists what is mapped into the running process, with the path of each
    // mapped file. Where it cannot be opened the answer is false, so the checks that expect a
    // mapped library fail instead of passing unnoticed.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    // The system lists resolved paths, so symbolic links in the given path are resolved before the
    // bytes are compared. The library must exist on disk, because canonicalFilePath() gives an
    // empty string for a missing file.
    const QByteArray canonical = QFileInfo(path).canonicalFilePath().toLocal8Bit();
    return maps.readAll().contains(canonical);
}

} // namespace

// Takes a ControlHost from lookup through creation to unloading, with the real Trend library and
// one that cannot load. Each test makes its own host and declares it before the form: locals are
// destroyed in reverse order, so the form deletes its child controls while their host still
// exists. Keep that order in new tests.
class TestControlHost : public QObject
{
    Q_OBJECT

private slots:
    void findsTrendByIdentifier_data();
    void findsTrendByIdentifier();
    void createsByClassIdentifier();
    void missingLibraryGivesClearError();
    void libraryThatFailsToLoadGivesLoaderReason();
    void unloadsLibraryWhenNoControlIsAlive();
};

// Four spellings of one class. Each row must lead to the same library and the same metadata, so
// the lookup may depend neither on letter case nor on which kind of identifier was given.
void TestControlHost::findsTrendByIdentifier_data()
{
    QTest::addColumn<QString>("classId");
    QTest::newRow("class identifier")
        << TrendInterface::Clsid.toString(QUuid::WithBraces).toUpper();
    QTest::newRow("class identifier in lower case")
        << TrendInterface::Clsid.toString(QUuid::WithBraces).toLower();
    QTest::newRow("programmatic identifier") << QStringLiteral("Plotwick.Trend");
    QTest::newRow("programmatic identifier in other case") << QStringLiteral("PLOTWICK.trend");
}

// Looks the class up first and creates it second, from the same text, so both paths through the
// host have to understand every spelling.
void TestControlHost::findsTrendByIdentifier()
{
    QFETCH(QString, classId);
    ControlHost host;
    const std::optional<ControlClassInfo> info = host.findClass(classId);
    QVERIFY2(info, qPrintable(host.errorString()));
    QCOMPARE(info->clsid, TrendInterface::Clsid);
    QCOMPARE(info->progId, QStringLiteral("Plotwick.Trend"));
    QCOMPARE(info->name, QStringLiteral("Trend"));
    QCOMPARE(info->version, QStringLiteral("1.0"));
    QCOMPARE(info->defaultIid, TrendInterface::Iid);
    QCOMPARE(info->eventIid, TrendInterface::EventsIid);
    // Both sides are resolved, so a build folder reached through a link or a relative path does
    // not count as a difference.
    QCOMPARE(QFileInfo(info->libraryPath).canonicalFilePath(),
             QFileInfo(QStringLiteral(PLOTWICK_LIBRARY)).canonicalFilePath());

    QWidget form;
    Control *control = host.createControl(classId, &form);
    QVERIFY2(control, qPrintable(host.errorString()));
    // The control's widget has to be a child of the form, which then owns and deletes it; that is
    // why no test here deletes a control just to clean up.
    QCOMPARE(control->widget()->parentWidget(), &form);
    QVariant topY;
    // Reading a property shows that the library's own code answers, not just that a pointer came
    // back. 100 is the value of a control on which nothing was set.
    QCOMPARE(getProperty(*control, TrendInterface::DispId::TopY, &topY), S_OK);
    QCOMPARE(topY.toFloat(), 100.0f);
}

void TestControlHost::createsByClassIdentifier()
{
    ControlHost host;
    QWidget form;
    Control *control = host.createControl(TrendInterface::Clsid, &form);
    QVERIFY2(control, qPrintable(host.errorString()));
    // A successful call must leave no error text, since callers read errorString() for the reason
    // of a failure.
    QVERIFY(host.errorString().isEmpty());
}

void TestControlHost::missingLibraryGivesClearError()
{
    QTemporaryDir emptyFolder;
    QVERIFY(emptyFolder.isValid());
    ControlHost host;
    // With nothing but an empty folder to search, the lookup has to fail even though the Trend
    // library was built.
    host.setControlPaths({emptyFolder.path()});
    QWidget form;

    // Has to be registered before the call that logs the warning. It covers one message and fails
    // the test if that message never comes, hence the second registration below.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is not installed")));
    QVERIFY(!host.createControl(QStringLiteral("Plotwick.Trend"), &form));
    const QString error = host.errorString();
    QVERIFY2(error.contains(QStringLiteral("\"Plotwick.Trend\" is not installed")),
             qPrintable(error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(emptyFolder.path())), qPrintable(error));
    // A failed creation must not leave a half-made widget behind in the caller's form.
    QVERIFY(form.children().isEmpty());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is not installed")));
    // Asked by class identifier there is no readable name to quote, so the message has to carry
    // the identifier itself.
    QVERIFY(!host.createControl(TrendInterface::Clsid, &form));
    QVERIFY2(host.errorString().contains(QStringLiteral("E33FC2AC-14C0-11D7-9375-8A4F441B6749")),
             qPrintable(host.errorString()));
}

void TestControlHost::libraryThatFailsToLoadGivesLoaderReason()
{
    const QString folder = QStringLiteral(BROKEN_CONTROL_DIR);
    ControlHost host;
    host.setControlPaths({folder});
    // Finding the class must succeed here, as it needs only the metadata; the missing symbol
    // matters once createControl() loads the library.
    const std::optional<ControlClassInfo> info
        = host.findClass(QStringLiteral("brokencontrol.broken"));
    QVERIFY2(info, qPrintable(host.errorString()));

    QWidget form;
    // Asking again gives the same answer, not a remembered failure without its reason.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Registered inside the loop because each of the two attempts has to log its own warning.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("could not be loaded")));
        QVERIFY(!host.createControl(QStringLiteral("BrokenControl.Broken"), &form));
        const QString error = host.errorString();
        QVERIFY2(error.contains(QStringLiteral("could not be loaded")), qPrintable(error));
        QVERIFY2(error.contains(QDir::toNativeSeparators(info->libraryPath)), qPrintable(error));
        // The system loader's own reason.
        QVERIFY2(error.contains(QStringLiteral("undefined symbol: brokenControlMissingVariable")),
                 qPrintable(error));
    }
}

void TestControlHost::unloadsLibraryWhenNoControlIsAlive()
{
    ControlHost host;
    const QString library = host.findClass(QStringLiteral("Plotwick.Trend"))->libraryPath;
    QWidget form;
    // The widgets are held in QPointers because the test ends the controls by deleting their
    // widgets, which is what the host has to notice.
    QPointer<QWidget> first = host.createControl(TrendInterface::ProgId, &form)->widget();
    QPointer<QWidget> second = host.createControl(TrendInterface::ProgId, &form)->widget();
    // isLoaded() is the host's own account and isMapped() the system's; checking both catches a
    // host that forgets a library without really releasing it.
    QVERIFY(host.isLoaded(library));
    QVERIFY(isMapped(library));

    // Whatever the host queued when a control went runs at once here: the
    // library stays while a control lives, and goes with the last.
    delete first;
    QCoreApplication::sendPostedEvents();
    QVERIFY(host.isLoaded(library));
    QVERIFY(isMapped(library));

    delete second;
    QCoreApplication::sendPostedEvents();
    QVERIFY(!host.isLoaded(library));
    QVERIFY(!isMapped(library));

    // And it comes back for the next control.
    Control *again = host.createControl(TrendInterface::ProgId, &form);
    QVERIFY2(again, qPrintable(host.errorString()));
    QVERIFY(isMapped(library));
    QVariant rightx;
    // Calls into the library after its reload, which would fail if the host had kept anything
    // pointing into the earlier mapping.
    QCOMPARE(getProperty(*again, TrendInterface::DispId::Rightx, &rightx), S_OK);
    QCOMPARE(rightx.toFloat(), 100.0f);
}

// Widgets need a QApplication, so the variant without a GUI will not do here.
QTEST_MAIN(TestControlHost)
#include "tst_controlhost.moc"
