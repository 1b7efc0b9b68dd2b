// SPDX-License-Identifier: GPL-3.0-or-later
#include "brokerconnection.h"
#include "testcertificates.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A CA file that cannot work is refused before connecting, in words that
// name it. (What each client says of a broker's certificate is in
// tst_brokerfailures, with every other failure.)
class TestBrokerTls : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void unusableCaFileIsRefused_data();
    void unusableCaFileIsRefused();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    TestCertificates m_certificates;
};

void TestBrokerTls::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(m_certificates.make(m_dir->filePath(QStringLiteral("tls"))));
}

void TestBrokerTls::cleanup()
{
    m_dir.reset();
}

void TestBrokerTls::unusableCaFileIsRefused_data()
{
    QTest::addColumn<QString>("file"); // in the test's folder; "ca": the test CA
    QTest::addColumn<QByteArray>("content"); // written unless empty
    QTest::addColumn<QString>("says"); // empty: usable
    QTest::newRow("the CA") << "ca" << QByteArray() << QString();
    QTest::newRow("text") << "notes.pem" << QByteArray("not a certificate\n")
                          << "holds no certificate";
    QTest::newRow("a key, no certificate")
        << "key.pem" << QByteArray("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n")
        << "holds no certificate";
    QTest::newRow("a broken certificate")
        << "broken.pem"
        << QByteArray("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n")
        << "holds no certificate";
    QTest::newRow("missing") << "none.pem" << QByteArray() << "cannot read the CA file";
    QTest::newRow("a folder") << "." << QByteArray() << "cannot read the CA file";
}

void TestBrokerTls::unusableCaFileIsRefused()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, says);
    const QString path = file == u"ca" ? m_certificates.caFile : m_dir->filePath(file);
    if (!content.isEmpty()) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content);
    }
    BrokerConnection connection;
    QString error;
    QVERIFY(BrokerAddress::parse(QStringLiteral("mqtts://127.0.0.1"), connection.address, error));
    connection.caFile = path;
    const bool usable = connection.check(error);
    QCOMPARE(usable, says.isEmpty());
    if (!usable) {
        QVERIFY2(error.contains(says), qPrintable(error));
        QVERIFY2(error.contains(path), qPrintable(error));
        QVERIFY2(!error.contains(u"error:"), qPrintable(error)); // no raw OpenSSL text
    }
}

QTEST_GUILESS_MAIN(TestBrokerTls)
#include "tst_brokertls.moc"
