// SPDX-License-Identifier: GPL-3.0-or-later
// Where the program's settings and journal live once the organisation is
// named, and the settings of earlier versions carried over once. The
// configuration and data folders are temporary ones, set before anything
// reads them.

#include "appidentity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The folders the process sees as XDG_CONFIG_HOME and XDG_DATA_HOME.
QTemporaryDir *home = nullptr;

QString configHome()
{
    return home->filePath(QStringLiteral("config"));
}

QString oldFile()
{
    return configHome() + QStringLiteral("/Unknown Organization/Voltari.conf");
}

QString newFile()
{
    return configHome() + QStringLiteral("/Voltari/Voltari.conf");
}

// Settings as an earlier version wrote them, before the organisation had
// a name.
void writeOldSettings(const QString &port)
{
    QSettings old(QStringLiteral("Unknown Organization"), QStringLiteral("Voltari"));
    old.setValue(QStringLiteral("Port/number"), port);
    old.setValue(QStringLiteral("History/geometry"), QByteArray("\x01\x00\xd9\xd0", 4));
    old.beginWriteArray(QStringLiteral("HistoryLimits"), 1);
    old.setArrayIndex(0);
    old.setValue(QStringLiteral("kind"), QStringLiteral("DC V"));
    old.setValue(QStringLiteral("high"), 3.5);
    old.endArray();
    old.sync();
}

} // namespace

class TestAppIdentity : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void settingsLiveUnderTheOrganisation();
    void journalStaysWhereItWas();
    void oldSettingsAreCarriedOverOnce();
    void nothingToCarry();
    void newSettingsAreNotOverwritten();
};

void TestAppIdentity::init()
{
    AppIdentity::apply();
    QDir(configHome()).removeRecursively();
    QVERIFY(QDir().mkpath(configHome()));
}

void TestAppIdentity::settingsLiveUnderTheOrganisation()
{
    QCOMPARE(QSettings().fileName(), newFile());
}

void TestAppIdentity::journalStaysWhereItWas()
{
    const QString data = home->filePath(QStringLiteral("data"));
    QCOMPARE(AppIdentity::stateFolder(), data + QStringLiteral("/Voltari"));
    // Qt's own folder for the application's data moved with the name.
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation),
             data + QStringLiteral("/Voltari/Voltari"));
}

void TestAppIdentity::oldSettingsAreCarriedOverOnce()
{
    writeOldSettings(QStringLiteral("COM3"));
    QVERIFY(QFile::exists(oldFile()));

    QVERIFY(AppIdentity::carryOverSettings());
    QVERIFY(QFile::exists(newFile()));
    QVERIFY(!QFile::exists(oldFile()));
    QVERIFY(!QDir(configHome() + QStringLiteral("/Unknown Organization")).exists());
    {
        QSettings settings;
        QCOMPARE(settings.value(QStringLiteral("Port/number")).toString(), QStringLiteral("COM3"));
        QCOMPARE(settings.value(QStringLiteral("History/geometry")).toByteArray(),
                 QByteArray("\x01\x00\xd9\xd0", 4));
        QCOMPARE(settings.beginReadArray(QStringLiteral("HistoryLimits")), 1);
        settings.setArrayIndex(0);
        QCOMPARE(settings.value(QStringLiteral("kind")).toString(), QStringLiteral("DC V"));
        QCOMPARE(settings.value(QStringLiteral("high")).toDouble(), 3.5);
        settings.endArray();
    }

    // An older version run since then writes its file again: it is not
    // carried over a second time.
    writeOldSettings(QStringLiteral("COM9"));
    QVERIFY(!AppIdentity::carryOverSettings());
    QCOMPARE(QSettings().value(QStringLiteral("Port/number")).toString(), QStringLiteral("COM3"));
}

void TestAppIdentity::nothingToCarry()
{
    QVERIFY(!AppIdentity::carryOverSettings());
    QVERIFY(!QFile::exists(newFile()));
}

void TestAppIdentity::newSettingsAreNotOverwritten()
{
    {
        QSettings settings;
        settings.setValue(QStringLiteral("Port/number"), QStringLiteral("COM1"));
    }
    writeOldSettings(QStringLiteral("COM3"));
    QVERIFY(!AppIdentity::carryOverSettings());
    QCOMPARE(QSettings().value(QStringLiteral("Port/number")).toString(), QStringLiteral("COM1"));
    QVERIFY(QFile::exists(oldFile())); // left alone
}

int main(int argc, char *argv[])
{
    // Qt reads these once, at the first settings it opens.
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    home = &folder;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("data"))));
    QCoreApplication app(argc, argv);
    TestAppIdentity test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appidentity.moc"
