// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogfolder.h"
#include "temporaryhome.h"

#include <QTest>

// Where the file dialogs open, on accounts made for the test: a home folder
// with or without a documents folder, and one whose desktop names another.
class TestDialogFolder : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<TemporaryHome>();
        QVERIFY(m_home->isValid());
    }
    void cleanup() { m_home.reset(); }

    void documents_data();
    void documents();
    void forLog_data();
    void forLog();

private:
    QString home(const QString &name = {}) const { return m_home->path(name); }

    std::unique_ptr<TemporaryHome> m_home;
};

void TestDialogFolder::documents_data()
{
    QTest::addColumn<QStringList>("folders"); // made in the home folder
    QTest::addColumn<QString>("file"); // a file made there; none when empty
    QTest::addColumn<QString>("userDirs"); // ~/.config/user-dirs.dirs; none when empty
    QTest::addColumn<QString>("expected"); // in the home folder; "" for the home folder

    const QString papers = QStringLiteral("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    QTest::newRow("fresh account") << QStringList() << QString() << QString() << QString();
    QTest::newRow("Documents") << QStringList {"Documents"} << QString() << QString()
                               << "Documents";
    QTest::newRow("named by the desktop")
        << QStringList {"Documents", "Papers"} << QString() << papers << "Papers";
    QTest::newRow("named by the desktop, not there")
        << QStringList {"Documents"} << QString() << papers << QString();
    QTest::newRow("a file called Documents")
        << QStringList() << "Documents" << QString() << QString();
}

void TestDialogFolder::documents()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, file);
    QFETCH(QString, userDirs);
    QFETCH(QString, expected);

    for (const QString &folder : folders)
        QVERIFY(m_home->mkpath(folder));
    if (!file.isEmpty()) {
        QFile made(home(file));
        QVERIFY(made.open(QIODevice::WriteOnly));
    }
    if (!userDirs.isEmpty()) {
        QVERIFY(m_home->mkpath(QStringLiteral(".config")));
        QFile dirs(home(QStringLiteral(".config/user-dirs.dirs")));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write(userDirs.toUtf8());
    }
    QCOMPARE(QDir::cleanPath(DialogFolder::documents()),
             QDir::cleanPath(expected.isEmpty() ? home() : home(expected)));
}

void TestDialogFolder::forLog_data()
{
    QTest::addColumn<QString>("log"); // in the home folder when relative and not "default.mas"
    QTest::addColumn<bool>("beside"); // opens in the log's folder, else the untitled one

    QTest::newRow("untitled") << "default.mas" << false;
    QTest::newRow("titled") << "logs/run.MAS" << true;
    QTest::newRow("titled, file not there yet") << "logs/new.MAS" << true;
    QTest::newRow("titled, folder gone") << "gone/run.MAS" << false;
}

void TestDialogFolder::forLog()
{
    QFETCH(QString, log);
    QFETCH(bool, beside);

    QVERIFY(m_home->mkpath(QStringLiteral("logs")));
    QVERIFY(m_home->mkpath(QStringLiteral("untitled")));
    QFile existing(home(QStringLiteral("logs/run.MAS")));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    const QString name = log == u"default.mas" ? log : home(log);
    const QString untitled = home(QStringLiteral("untitled"));
    QCOMPARE(DialogFolder::forLog(name, untitled),
             beside ? home(QStringLiteral("logs")) : untitled);
}

QTEST_GUILESS_MAIN(TestDialogFolder)
#include "tst_dialogfolder.moc"
