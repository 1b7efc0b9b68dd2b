// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures written as PNG, SVG and PDF: the size asked for, and the file
// type the name or the choice says.
#include "pdftext.h"
#include "picturefile.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

const QColor ink(0, 0, 192);

// A frame round the picture, a diagonal and a word in the middle: what is
// drawn can be found again at any size.
Picture sample(QSize size)
{
    Picture picture;
    picture.size = size;
    picture.title = QStringLiteral("Sample");
    // The drawing follows the area it is handed and not the size stored in the picture.
    picture.paint = [](QPainter &p, const QSize &area) {
        // The white ground marks how far the picture reaches, which fittedKeepsProportions() looks
        // for on grey.
        p.fillRect(QRect(QPoint(0, 0), area), Qt::white);
        // A pen of width 0 is cosmetic: it stays one pixel wide when the painter is scaled.
        p.setPen(QPen(ink, 0));
        // QPainter draws a rectangle's right and bottom lines one pixel beyond its size. Without
        // the adjustment, a 640 pixel wide picture would have its right line at column 640,
        // outside the image.
        p.drawRect(QRect(QPoint(0, 0), area).adjusted(0, 0, -1, -1));
        p.drawLine(QPoint(0, area.height() - 1), QPoint(area.width() - 1, 0));
        QFont font;
        // Set in pixels, so the text does not grow or shrink with the resolution of the device
        // painted on.
        font.setPixelSize(14);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QRect(QPoint(0, 0), area), Qt::AlignCenter, QStringLiteral("Sample42"));
    };
    return picture;
}

} // namespace

class TestPictureFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void formatOfName_data();
    void formatOfName();
    void writtenAtTheSizeAsked_data();
    void writtenAtTheSizeAsked();
    void fittedKeepsProportions();

private:
    QTemporaryDir m_dir;
};

void TestPictureFile::initTestCase()
{
    // When this fails, QtTest skips the tests that follow, which need the folder to write to.
    QVERIFY(m_dir.isValid());
}

void TestPictureFile::formatOfName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("format"); // -1 for none

    QTest::newRow("png") << "a/view.png" << int(PictureFile::Format::Png);
    // Upper and lower case make no difference to the suffix.
    QTest::newRow("upper case") << "VIEW.SVG" << int(PictureFile::Format::Svg);
    QTest::newRow("pdf") << "view.pdf" << int(PictureFile::Format::Pdf);
    QTest::newRow("none") << "view" << -1;
    QTest::newRow("another") << "view.jpg" << -1;
    // Only the file name counts: the dot in the folder's name must not be taken for a suffix.
    QTest::newRow("a dotted folder") << "logs.png/view" << -1;
}

void TestPictureFile::formatOfName()
{
    QFETCH(QString, name);
    QFETCH(int, format);
    const std::optional<PictureFile::Format> found = PictureFile::formatOf(name);
    QCOMPARE(found ? int(*found) : -1, format);
}

void TestPictureFile::writtenAtTheSizeAsked_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QSize>("size");

    // One wide and one high picture, so that a mix-up of width and height shows.
    for (const QSize &size : {QSize(640, 400), QSize(300, 900)}) {
        const QByteArray suffix
            = QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
        QTest::newRow("png " + suffix) << int(PictureFile::Format::Png) << size;
        QTest::newRow("svg " + suffix) << int(PictureFile::Format::Svg) << size;
        QTest::newRow("pdf " + suffix) << int(PictureFile::Format::Pdf) << size;
    }
}

void TestPictureFile::writtenAtTheSizeAsked()
{
    QFETCH(int, format);
    QFETCH(QSize, size);

    const auto type = PictureFile::Format(format);
    // The name depends on the type alone, so the second size is written over the file of the
    // first.
    const QString file = m_dir.filePath(QStringLiteral("sample.") + PictureFile::suffixOf(type));
    // write() returns an error text, which is empty on success.
    QCOMPARE(PictureFile::write(sample(size), file, type), QString());

    switch (type) {
    case PictureFile::Format::Png: {
        const QImage image(file, "PNG");
        QCOMPARE(image.size(), size);
        // The frame's corners and the diagonal's middle.
        QCOMPARE(image.pixelColor(0, 0), ink);
        QCOMPARE(image.pixelColor(size.width() - 1, size.height() - 1), ink);
        break;
    }
    case PictureFile::Format::Svg: {
        QFile svg(file);
        QVERIFY(svg.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&svg);
        QString viewBox;
        QString text;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("svg"))
                viewBox = xml.attributes().value(QStringLiteral("viewBox")).toString();
            else if (xml.isCharacters())
                text += xml.text().toString();
        }
        // atEnd() is also true after a parse error, so the loop ending does not prove that the
        // file was read to its end.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(viewBox, QStringLiteral("0 0 %1 %2").arg(size.width()).arg(size.height()));
        QVERIFY(text.contains(QStringLiteral("Sample42")));
        break;
    }
    case PictureFile::Format::Pdf: {
        QCOMPARE(PdfText::info(file, QStringLiteral("Pages")), QStringLiteral("1"));
        // A page the picture's size at the screen's 96 pixels an inch.
        const QList<PdfText::Page> pages = PdfText::words(file);
        QCOMPARE(pages.size(), 1);
        // PDF sizes are in points, 72 to the inch: 72 / 96 = 0.75, so 640 x 400 pixels become 480
        // x 300 points.
        QCOMPARE(qRound(pages[0].size.width()), qRound(size.width() * 0.75));
        QCOMPARE(qRound(pages[0].size.height()), qRound(size.height() * 0.75));
        // The word must be found as text, which it would not be if the page held a bitmap.
        QVERIFY(PdfText::pages(file).join(u' ').contains(QStringLiteral("Sample42")));
        break;
    }
    }
}

void TestPictureFile::fittedKeepsProportions()
{
    // A picture twice as wide as high, fitted into a square: as wide as the
    // square, centred from top to bottom.
    QImage square(200, 200, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::gray);
    {
        // The painter's scope ends before the pixels are read.
        QPainter p(&square);
        sample(QSize(400, 200)).paintFitted(p, QRectF(0, 0, 200, 200));
    }
    // The smaller of 200 / 400 and 200 / 200. The picture becomes 200 x 100 and lies between rows
    // 50 and 150, so rows 20 and 180 stay grey.
    QCOMPARE(Picture::fitScale(QSize(400, 200), QSizeF(200, 200)), 0.5);
    QCOMPARE(square.pixelColor(100, 20), QColor(Qt::gray));
    QCOMPARE(square.pixelColor(100, 180), QColor(Qt::gray));
    // Two pixels in from the sides, past the frame's line and clear of the diagonal and the word,
    // both of which cross this row in the middle.
    QCOMPARE(square.pixelColor(2, 100), QColor(Qt::white));
    QCOMPARE(square.pixelColor(198, 100), QColor(Qt::white));
}

// Drawing text needs a GUI application object, which QTEST_GUILESS_MAIN would not create.
QTEST_MAIN(TestPictureFile)
#include "tst_picturefile.moc"
