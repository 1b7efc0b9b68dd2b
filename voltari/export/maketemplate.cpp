// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the blank workbook template the program embeds: one empty sheet
// "Sheet1" with the layout every exported sheet has.

#include "xlsworkbook.h"

#include <QString>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.xls\n", argv[0]);
        return 2;
    }
    XlsWorkbook book;
    if (!book.addSheet(QStringLiteral("Sheet1")) || !book.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "%s\n", qPrintable(book.error().description));
        return 1;
    }
    return 0;
}
