// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporttestsupport.h"
#include "genfilefromres.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

// The embedded blank template, as GenFileFromRes writes it out.
class TestGenFileFromRes : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void templateOnItsOwn();
    void fileNameWins();
    void emptyFolderIsTheProgramFolder();
    void failures_data();
    void failures();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Makes a new folder for each data row, the old one being removed with its contents; failures()
// needs this, as its mkdir would fail on a folder that is there already.
void TestGenFileFromRes::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestGenFileFromRes::templateOnItsOwn()
{
    // folder and base are variables because the call can fill them in: an empty base comes back as
    // temp here, and an empty folder as the program folder in emptyFolderIsTheProgramFolder().
    QString folder = m_dir->path();
    QString base;
    ExportError error;
    const QString written = GenFileFromRes(WorkbookTemplateId, QStringLiteral("XLS"),
                                           QStringLiteral("XLS"), folder, base, QString(), &error);
    QCOMPARE(base, QStringLiteral("temp"));
    QCOMPARE(written, m_dir->filePath(QStringLiteral("temp.XLS")));
    QVERIFY(!error.isSet());

    const QJsonObject probe = ExportTest::probe(written);
    QCOMPARE(probe[u"warnings"].toString(), QString());
    // xlrd's number for BIFF8, the format of Excel 97 to 2003.
    QCOMPARE(probe[u"biffVersion"].toInt(), 80);
    QCOMPARE(probe[u"defaultFont"].toArray(), QJsonArray({"Arial", 200}));
    QCOMPARE(probe[u"strings"][u"problems"].toArray(), QJsonArray());
    const QJsonArray sheets = probe[u"sheets"].toArray();
    QCOMPARE(sheets.size(), 1);
    const QJsonObject sheet = sheets[0].toObject();
    QCOMPARE(sheet[u"name"].toString(), QStringLiteral("Sheet1"));
    // The template has no cells; it brings the font, the frozen first row and the column widths,
    // while the header and readings come from the export.
    QCOMPARE(sheet[u"nrows"].toInt(), 0);
    QVERIFY(sheet[u"frozen"].toBool());
    QCOMPARE(sheet[u"frozenRows"].toInt(), 1);
    QCOMPARE(sheet[u"frozenColumns"].toInt(), 0);
    QCOMPARE(sheet[u"defaultColumnWidth"].toInt(), 8);
    QVERIFY(sheet[u"columnWidths"][u"0"].toInt() > 9 * 256);
}

void TestGenFileFromRes::fileNameWins()
{
    // Neither value may be used: a write into this folder would fail, and the result below must be
    // the target.
    QString folder = QStringLiteral("/nonexistent");
    QString base = QStringLiteral("ignored");
    const QString target = m_dir->filePath(QStringLiteral("chosen.xls"));
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(50000, 'x'));
    old.close();

    // The error argument is left out here, so callers may do without it.
    QCOMPARE(GenFileFromRes(WorkbookTemplateId, QStringLiteral("XLS"), QStringLiteral("XLS"),
                            folder, base, target),
             target);
    QFile written(target);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(written.size() < 50000); // replaced, not overwritten in place
    QCOMPARE(written.read(8), QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"));
}

void TestGenFileFromRes::emptyFolderIsTheProgramFolder()
{
    QString folder;
    QString base = QStringLiteral("tst_export_template_out");
    const QString written = GenFileFromRes(WorkbookTemplateId, QStringLiteral("XLS"),
                                           QStringLiteral("XLS"), folder, base, QString());
    // The empty folder given has been set to the one the file went to, so the caller learns where
    // it is.
    QCOMPARE(folder, QCoreApplication::applicationDirPath());
    QCOMPARE(written, QDir(folder).filePath(QStringLiteral("tst_export_template_out.XLS")));
    // This file lies outside the temporary folder, so the test must delete it itself; remove()
    // also fails if the file was never written.
    QVERIFY(QFile::remove(written));
}

void TestGenFileFromRes::failures_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("resourceId");
    QTest::addColumn<int>("number");
    QTest::newRow("missing folder")
        << QStringLiteral("missing/out.xls") << 101 << int(ExportError::PathNotFound);
    QTest::newRow("target is a folder")
        << QStringLiteral("folder") << 101 << int(ExportError::FileAccess);
    // The target itself could be written here; the missing resource fails with the same number as
    // a target that is a folder.
    QTest::newRow("no such resource")
        << QStringLiteral("out.xls") << 102 << int(ExportError::FileAccess);
}

void TestGenFileFromRes::failures()
{
    QFETCH(QString, fileName);
    QFETCH(int, resourceId);
    QFETCH(int, number);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder")));
    QString folder;
    QString base;
    ExportError error;
    const QString target = m_dir->filePath(fileName);
    // A failure gives an empty path, with the reason in the error.
    QCOMPARE(GenFileFromRes(resourceId, QStringLiteral("XLS"), QStringLiteral("XLS"), folder, base,
                            target, &error),
             QString());
    QCOMPARE(error.number, number);
    QVERIFY(!error.description.isEmpty());
    // Nothing is left behind beside the folder made above.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList {QStringLiteral("folder")});
}

// Creates a QCoreApplication, which applicationDirPath() needs in emptyFolderIsTheProgramFolder(),
// and no GUI.
QTEST_GUILESS_MAIN(TestGenFileFromRes)
#include "tst_genfilefromres.moc"
