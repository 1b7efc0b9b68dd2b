// SPDX-License-Identifier: GPL-3.0-or-later
#include "picturefile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>

namespace {

// Screen pixels per inch: the size a picture has on paper or in a viewer.
constexpr int screenDpi = 96;

// The functions here belong to no QObject, so the translation context is named by hand.
QString tr(const char *text)
{
    return QCoreApplication::translate("PictureFile", text);
}

// Like svg() and pdf(), calls paint unchecked and relies on write() having refused an empty size
// or a missing paint function. An empty result means failure.
QByteArray png(const Picture &picture)
{
    QImage image(picture.size, QImage::Format_ARGB32_Premultiplied);
    // 96 / 0.0254 is about 3779.5; adding a half before the cut to int rounds it to 3780 dots per
    // metre.
    image.setDotsPerMeterX(int(screenDpi / 0.0254 + 0.5));
    image.setDotsPerMeterY(int(screenDpi / 0.0254 + 0.5));
    // A new QImage holds uninitialised pixels, so whatever the picture leaves unpainted would
    // otherwise be garbage.
    image.fill(Qt::white);
    {
        // Drawn as the screen draws it, pixel for pixel.
        QPainter p(&image);
        picture.paint(p, picture.size);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

QByteArray svg(const Picture &picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setResolution(screenDpi);
    generator.setSize(picture.size);
    generator.setViewBox(QRect(QPoint(0, 0), picture.size));
    generator.setTitle(picture.title);
    QPainter p;
    if (!p.begin(&generator))
        return {};
    picture.paint(p, picture.size);
    // The generator writes the document out when painting ends, so bytes is complete only after
    // this call.
    p.end();
    return bytes;
}

QByteArray pdf(const Picture &picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // One page the picture's size, as it would be on the screen.
        QPdfWriter writer(&buffer);
        // A point is 1/72 inch: a picture 960 pixels wide makes a page 720 points, or 10 inches,
        // wide.
        const QSizeF points = QSizeF(picture.size) * 72.0 / screenDpi;
        writer.setPageLayout(
            QPageLayout(QPageSize(points, QPageSize::Point), QPageLayout::Portrait, QMarginsF()));
        writer.setCreator(QCoreApplication::applicationName());
        writer.setTitle(picture.title);
        QPainter p;
        if (!p.begin(&writer))
            return {};
        p.setRenderHint(QPainter::Antialiasing);
        // The writer's device pixels are much finer than the screen's; painted unscaled, the
        // picture would fill only a corner of the page.
        picture.paintFitted(p, QRectF(0, 0, writer.width(), writer.height()));
        p.end();
    }
    return bytes;
}

} // namespace

namespace PictureFile {

// Only what follows the last dot counts, in either case: "a.b.PDF" is Pdf, while a name without a
// suffix gives nullopt.
std::optional<Format> formatOf(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    for (Format format : {Format::Png, Format::Svg, Format::Pdf}) {
        if (suffix == suffixOf(format))
            return format;
    }
    return std::nullopt;
}

QString suffixOf(Format format)
{
    switch (format) {
    case Format::Png:
        return QStringLiteral("png");
    case Format::Svg:
        return QStringLiteral("svg");
    case Format::Pdf:
        break;
    }
    return QStringLiteral("pdf");
}

// Returns an empty string on success, otherwise a translated message for the user.
QString write(const Picture &picture, const QString &fileName, Format format)
{
    const QString shown = QDir::toNativeSeparators(fileName);
    if (picture.size.isEmpty() || !picture.paint)
        return tr("%1 was not written: there is nothing to draw.").arg(shown);
    // Drawn first, so that a file is only touched once there is all of it.
    const QByteArray bytes = format == Format::Png ? png(picture)
        : format == Format::Svg                    ? svg(picture)
                                                   : pdf(picture);
    if (bytes.isEmpty())
        return tr("%1 was not written: the picture could not be drawn.").arg(shown);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return tr("%1 cannot be written: %2").arg(shown, file.errorString());
    // A short write, as on a full disk, skips the commit, and the file already under that name
    // stays as it was.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        // Taken before cancelling, so the message tells of the write or commit that failed.
        const QString error = file.errorString();
        file.cancelWriting();
        return tr("%1 could not be written: %2").arg(shown, error);
    }
    return {};
}

} // namespace PictureFile
