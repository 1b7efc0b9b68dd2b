#pragma once

#include <QProcess>
#include <QStringList>
#include <QTest>

// What poppler's tools read from a PDF file: the text of each page, and the
// page count and size.
namespace PdfText {

inline QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("%s failed (poppler-utils installed?): %s", qPrintable(program),
                 p.readAllStandardError().constData());
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The pages' texts, in reading order with the layout kept.
inline QStringList pages(const QString &pdf)
{
    QStringList pages
        = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
              .split(u'\f');
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// "Pages:", "Page size:" and the like, by key.
inline QString info(const QString &pdf, const QString &key, int page = 0)
{
    QStringList args;
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
             << QString::number(page);
    args << pdf;
    const QStringList lines = run(QStringLiteral("pdfinfo"), args).split(u'\n');
    for (const QString &line : lines) {
        const qsizetype colon = line.indexOf(u':');
        if (colon > 0 && line.left(colon).endsWith(key))
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

} // namespace PdfText
