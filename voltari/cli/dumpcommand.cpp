// SPDX-License-Identifier: GPL-3.0-or-later
#include "clicommand.h"

#include "listedlog.h"

#include <QByteArray>
#include <QStringEncoder>

#include <cstdio>

namespace Cli {

// Writes the readings of one log file to standard output as tab-separated UTF-8 lines, collecting
// them in a buffer that is written out whenever the next line might not fit and once more at the
// end.
int dump(const QStringList &args)
{
    if (args.size() != 1 || args.first().startsWith(u'-'))
        return usageError(QStringLiteral("dump"), QStringLiteral("dump takes one log file"));
    const QString &path = args.first();

    ListedLog listed;
    if (const auto failed = listed.load(path))
        return *failed;
    const LogGridModel &grid = listed.grid;

    // Each line is put together in UTF-16 and encoded once, straight into
    // the output buffer.
    QStringEncoder utf8(QStringEncoder::Utf8);
    LogGridModel::RowTexts texts;
    constexpr qsizetype bufferSize = 1 << 16;
    QByteArray out(bufferSize, Qt::Uninitialized);
    qsizetype used = 0;
    const auto flush = [&] {
        std::fwrite(out.constData(), 1, std::size_t(used), stdout);
        used = 0;
    };
    for (int row = 1; row <= grid.readingRowCount(); ++row) {
        grid.rowTexts(row, texts, u'\t');
        const QStringView line = texts.line();
        // The most bytes the line can need, plus its line end. appendToBuffer() does not check for
        // space itself.
        const qsizetype room = utf8.requiredSpace(line.size()) + 1;
        if (used + room > out.size()) {
            flush();
            // A single line larger than the whole buffer makes it grow; the flush before has
            // already emptied it.
            if (room > out.size())
                out.resize(room);
        }
        char *end = utf8.appendToBuffer(out.data() + used, line);
        *end++ = '\n';
        used = end - out.constData();
    }
    flush();
    // Results of the single writes are not looked at, because the stream's error flag stays set
    // until here.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return fail(QStringLiteral("cannot write the output"));
    return Success;
}

} // namespace Cli
