// SPDX-License-Identifier: GPL-3.0-or-later
#include "influxtarget.h"

#include <QTest>

// The --influx address: the server, the database, a user, never a password.
class TestInfluxTarget : public QObject
{
    Q_OBJECT

private slots:
    void parses_data();
    void parses();
    void refuses_data();
    void refuses();
    void createStatementQuotesTheName();
};

void TestInfluxTarget::parses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("writeUrl");
    QTest::addColumn<QString>("queryUrl");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("shown");
    QTest::newRow("default port") << "http://db.lab/voltari"
                                  << "http://db.lab:8086/write?db=voltari&precision=ns"
                                  << "http://db.lab:8086/query"
                                  << ""
                                  << "http://db.lab:8086/voltari";
    QTest::newRow("port and user") << "https://anna@db.lab:443/lab"
                                   << "https://db.lab:443/write?db=lab&precision=ns"
                                   << "https://db.lab:443/query"
                                   << "anna"
                                   << "https://anna@db.lab:443/lab";
    QTest::newRow("behind a proxy") << "http://127.0.0.1:9000/influx/lab/"
                                    << "http://127.0.0.1:9000/influx/write?db=lab&precision=ns"
                                    << "http://127.0.0.1:9000/influx/query"
                                    << ""
                                    << "http://127.0.0.1:9000/influx/lab";
    QTest::newRow("a name that needs encoding")
        << "http://db.lab/a%26b%20c"
        << "http://db.lab:8086/write?db=a%26b%20c&precision=ns"
        << "http://db.lab:8086/query"
        << ""
        << "http://db.lab:8086/a&b c";
}

void TestInfluxTarget::parses()
{
    QFETCH(QString, text);
    InfluxTarget target;
    QString error;
    QVERIFY2(InfluxTarget::parse(text, target, error), qPrintable(error));
    QTEST(target.writeUrl().toString(QUrl::FullyEncoded), "writeUrl");
    QTEST(target.queryUrl().toString(), "queryUrl");
    QTEST(target.user, "user");
    QTEST(target.toString(), "shown");
}

void TestInfluxTarget::refuses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("no database") << "http://db.lab:8086"
                                 << "names no database";
    QTest::newRow("only a slash") << "http://db.lab:8086/"
                                  << "names no database";
    QTest::newRow("password") << "http://anna:secret@db.lab/lab"
                              << "must not hold a password";
    QTest::newRow("mqtt") << "mqtt://db.lab/lab"
                          << "http:// or https://";
    QTest::newRow("query") << "http://db.lab/write?db=lab"
                           << "holds more than";
    QTest::newRow("no scheme") << "db.lab/lab"
                               << "not an InfluxDB address";
}

void TestInfluxTarget::refuses()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    InfluxTarget target;
    QString said;
    QVERIFY(!InfluxTarget::parse(text, target, said));
    QVERIFY2(said.contains(error), qPrintable(said));
    QVERIFY2(!said.contains(u"secret"), qPrintable(said));
}

void TestInfluxTarget::createStatementQuotesTheName()
{
    InfluxTarget target;
    target.database = QStringLiteral("lab \"a\" \\b");
    QCOMPARE(target.createStatement(), QByteArray("CREATE DATABASE \"lab \\\"a\\\" \\\\b\""));
}

QTEST_GUILESS_MAIN(TestInfluxTarget)
#include "tst_influxtarget.moc"
