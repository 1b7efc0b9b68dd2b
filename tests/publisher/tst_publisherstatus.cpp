// SPDX-License-Identifier: GPL-3.0-or-later
#include "publisherstatus.h"

#include <QLocale>
#include <QTest>

// The status line voltari-cli record prints for publishing, readings lost
// to a damaged outbox counted after it, "at least" when the outbox could
// not tell how many.
class TestPublisherStatus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void text_data();
    void text();
};

void TestPublisherStatus::initTestCase()
{
    // The expected texts group thousands with a comma, as in "1,234", so the default locale is
    // fixed rather than taken from the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// The values in each row are the connection, the readings waiting, the last error, the readings
// skipped, and whether that number is only a lower bound.
void TestPublisherStatus::text_data()
{
    using C = PublisherStatus::Connection;
    QTest::addColumn<PublisherStatus>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("connected") << PublisherStatus {C::Connected, 0, {}, 0, false}
                               << "Broker: connected";
    QTest::newRow("one skipped") << PublisherStatus {C::Connected, 0, {}, 1, false}
                                 << "Broker: connected (1 damaged reading skipped)";
    // Waiting readings take the place of the connection's own word: "connecting" does not appear.
    QTest::newRow("three skipped, readings waiting")
        << PublisherStatus {C::Connecting, 1234, {}, 3, false}
        << "Broker: 1,234 readings waiting (3 damaged readings skipped)";
    // The error text stands in for the state, and "reading" stays singular for 1 even after "at
    // least".
    QTest::newRow("at least one skipped, failing")
        << PublisherStatus {C::Failing, 0, QStringLiteral("connection refused"), 1, true}
        << "Broker: connection refused (at least 1 damaged reading skipped)";
    QTest::newRow("at least 1,200 skipped")
        << PublisherStatus {C::Off, 0, {}, 1200, true}
        << "Broker: off (at least 1,200 damaged readings skipped)";
}

void TestPublisherStatus::text()
{
    QFETCH(PublisherStatus, status);
    QTEST(status.text(), "text");
}

QTEST_GUILESS_MAIN(TestPublisherStatus)
#include "tst_publisherstatus.moc"
