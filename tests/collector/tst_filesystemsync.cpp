// SPDX-License-Identifier: GPL-3.0-or-later
#include "filesystemsync.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The archive's syncs on a thread of their own: requests at any rate, a
// sync now at the end, going away while one is asked for, a folder that
// is not there refused.
class TestFilesystemSync : public QObject
{
    Q_OBJECT

private slots:
    void requestsAndAFinalSync();
    void missingFolderIsRefused();
};

void TestFilesystemSync::requestsAndAFinalSync()
{
    QTemporaryDir dir;
    {
        FilesystemSync sync;
        QSignalSpy failed(&sync, &FilesystemSync::failed);
        QString error;
        QVERIFY2(sync.open(dir.path(), error), qPrintable(error));
        // A burst of requests, as readings come in.
        for (int i = 0; i < 1000; ++i)
            sync.request();
        QVERIFY2(sync.syncNow(error), qPrintable(error));
        sync.request();
        // Going away waits for the sync under way, whatever its state.
        QCoreApplication::processEvents();
        QCOMPARE(failed.size(), 0);
    }
}

void TestFilesystemSync::missingFolderIsRefused()
{
    QTemporaryDir dir;
    FilesystemSync sync;
    QString error;
    QVERIFY(!sync.open(dir.filePath(QStringLiteral("gone")), error));
    QVERIFY2(error.contains(u"gone"), qPrintable(error));
    // Never opened: a request and the end are quiet.
    sync.request();
    QVERIFY(sync.syncNow(error));
}

QTEST_GUILESS_MAIN(TestFilesystemSync)
#include "tst_filesystemsync.moc"
