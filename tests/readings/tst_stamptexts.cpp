// SPDX-License-Identifier: GPL-3.0-or-later
#include "stamptexts.h"

#include <QTest>

// Times are put together from pieces of the locale's time format; they
// must read exactly as QLocale writes them, in every locale's digits,
// AM/PM texts and separators.
class TestStampTexts : public QObject
{
    Q_OBJECT

private slots:
    void timesReadAsQLocaleWritesThem_data();
    void timesReadAsQLocaleWritesThem();
};

void TestStampTexts::timesReadAsQLocaleWritesThem_data()
{
    QTest::addColumn<QString>("locale");
    for (const char *name :
         {"C",     "en_US", "en_GB", "de_DE", "fr_FR", "ja_JP", "zh_CN", "ko_KR", "ar_EG",
          "fa_IR", "bn_BD", "my_MM", "hi_IN", "ta_IN", "as_IN", "dz_BT", "bg_BG", "fi_FI",
          "da_DK", "el_GR", "sq_AL", "he_IL", "th_TH", "es_ES", "hu_HU"}) {
        QTest::newRow(name) << QString::fromLatin1(name);
    }
}

void TestStampTexts::timesReadAsQLocaleWritesThem()
{
    QFETCH(QString, locale);
    const QLocale l(locale);
    const StampTexts stamps(l);
    QVERIFY(stamps.timesPrepared());

    const QString format = DayCount::timeFormat(l);
    StampTexts::Memory memory;
    TextBuffer text;
    for (int hour = 0; hour < 24; ++hour) {
        for (int minute : {0, 1, 9, 10, 30, 59}) {
            for (int second : {0, 7, 42, 59}) {
                const QTime time(hour, minute, second, 999);
                text.clear();
                stamps.appendTime(text, time.msecsSinceStartOfDay(), memory);
                QCOMPARE(text.view(), l.toString(time, format));
            }
        }
    }
}

QTEST_GUILESS_MAIN(TestStampTexts)
#include "tst_stamptexts.moc"
