// SPDX-License-Identifier: GPL-3.0-or-later
// The workbook writer against any Unicode cell texts and sheet names: what
// it writes, an independent reader (xlrd, in a Python process that stays up
// for the whole run, fuzz/xlsreadback.py) reads back identical, sheet by
// sheet and cell by cell, and the shared string table's records keep the
// format's rules. Sheet names are taken exactly when the format allows them.

#include "xlsworkbook.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Turns fuzzer bytes into a workbook, lets a separate process read the saved file, and compares
// its answer with a model kept while writing. The entry point draws sheet names and cells, notes
// in `names` and `sheets` what should come back, saves to a scratch path and sends that path to
// Reader. An input whose sheet name breaks the rule ends before that. Reader and path are function
// statics that outlive an input, so Python is started again only when it stops answering. A
// mismatch ends the run through check.
extern char **environ;

namespace {

// The abort is what libFuzzer reports as a crash, keeping the input. `detail` is evaluated even
// when the condition holds, so the expression passed must be valid on success too.
void check(bool condition, const char *what, const QString &detail = QString())
{
    if (!condition) {
        std::fprintf(stderr, "workbook: %s%s%s\n", what, detail.isEmpty() ? "" : ": ",
                     qPrintable(detail));
        std::abort();
    }
}

// The reader process: a path a line in, a line of JSON out.
class Reader
{
public:
    Reader()
    {
        std::signal(SIGPIPE, SIG_IGN); // a reader that stopped is told, not fatal
        start();
    }
    ~Reader() { stop(); }

    // An empty answer is how a dead child shows itself, since ask() returns what it got before the
    // end of the stream. stop() has to come before start(), which overwrites the pid and both
    // streams. A second empty answer is blamed on the workbook.
    QJsonObject read(const QString &path)
    {
        std::string line = ask(path);
        if (line.empty()) {
            // Stopped from outside, or by this input: a second try tells.
            std::fprintf(stderr, "workbook: the reader stopped (%s); starting it again\n",
                         stop().c_str());
            start();
            line = ask(path);
            if (line.empty())
                check(false, "the reader stops on this workbook", QString::fromStdString(stop()));
        }
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        check(doc.isObject(), "the reader's answer", error.errorString());
        return doc.object();
    }

private:
    void start()
    {
        int toChild[2];
        int fromChild[2];
        check(::pipe(toChild) == 0 && ::pipe(fromChild) == 0, "cannot make pipes");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        // The child must not keep the parent's ends. Holding the write end of its own input, it
        // would not see end of file when stop() closes m_in, and waitpid could block for good.
        posix_spawn_file_actions_addclose(&actions, toChild[1]);
        posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        char python[] = "/usr/bin/python3";
        char script[] = VOLTARI_XLS_READBACK;
        char *argv[] = {python, script, nullptr};
        const int spawned = posix_spawn(&m_pid, python, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        check(spawned == 0, "cannot start /usr/bin/python3 with xlrd");
        ::close(toChild[0]);
        ::close(fromChild[1]);
        // With the child's ends closed in the parent, the child's exit leaves no writer on
        // fromChild, and fgetc in ask() gets end of file instead of blocking.
        m_in = ::fdopen(toChild[1], "w");
        m_out = ::fdopen(fromChild[0], "r");
        check(m_in && m_out, "cannot talk to the reader");
    }

    // Ends the process; how it ended.
    std::string stop()
    {
        // Closing m_in gives the child end of file on its input; waitpid then blocks until it
        // exits. Neither stream can be used again until start() sets new ones.
        std::fclose(m_in);
        std::fclose(m_out);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        if (WIFSIGNALED(status))
            return "signal " + std::to_string(WTERMSIG(status));
        return "exit status " + std::to_string(WEXITSTATUS(status));
    }

    std::string ask(const QString &path)
    {
        std::fprintf(m_in, "%s\n", QFile::encodeName(path).constData());
        // A stream on a pipe is fully buffered, so without the flush the path would stay here
        // while both processes wait for each other.
        std::fflush(m_in);
        std::string line;
        for (int c; (c = std::fgetc(m_out)) != EOF && c != '\n';)
            line.push_back(char(c));
        return line;
    }

    pid_t m_pid = -1;
    FILE *m_in = nullptr;
    FILE *m_out = nullptr;
};

// Any Unicode scalar value, by plane: control and ASCII, the rest of
// Latin-1 (the 8-bit form), the rest of the basic plane, and beyond it
// (surrogate pairs in the 16-bit form).
char32_t codePointFrom(FuzzedDataProvider &in)
{
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return in.ConsumeIntegralInRange<char32_t>(0, 0x7F);
    case 1:
        return in.ConsumeIntegralInRange<char32_t>(0x80, 0xFF);
    case 2: {
        // Draws from 0x100 to 0xF7FF and moves the upper part past the surrogates: 0xD7FF stays,
        // 0xD800 becomes 0xE000 and 0xF7FF becomes 0xFFFF.
        const char32_t c = in.ConsumeIntegralInRange<char32_t>(0x100, 0xFFFF - 0x800);
        return c >= 0xD800 ? c + 0x800 : c;
    }
    default:
        return in.ConsumeIntegralInRange<char32_t>(0x10000, 0x10FFFF);
    }
}

// The limit counts code points, so the QString can be twice as long. Once the data runs out the
// provider returns the lowest value of a range; the loop ends then rather than pad the text with
// NULs.
QString textFrom(FuzzedDataProvider &in, int maxCodePoints)
{
    QString text;
    const int n = in.ConsumeIntegralInRange(0, maxCodePoints);
    for (int i = 0; i < n && in.remaining_bytes() > 0; ++i) {
        const char32_t c = codePointFrom(in);
        text += QString::fromUcs4(&c, 1);
    }
    return text;
}

// A cell the reader must return. Cells with empty text get no entry, and the order within a sheet
// is the order of writing.
struct Cell
{
    int row, column;
    QString text;
};

// The naming rule, as the format states it.
bool nameAllowed(const QString &name, const QStringList &others)
{
    // size() counts UTF-16 units, so 16 characters beyond the basic plane make 32 and are too
    // long.
    if (name.isEmpty() || name.size() > 31)
        return false;
    for (QChar c : name) {
        if (QStringView(u"[]:*?/\\").contains(c))
            return false;
    }
    if (name.front() == u'\'' || name.back() == u'\'')
        return false;
    for (const QString &other : others) {
        if (other.toCaseFolded() == name.toCaseFolded())
            return false;
    }
    return true;
}

// Prefers the memory-backed /dev/shm, and puts the process id in the name so that fuzzers running
// side by side do not overwrite each other's file.
QString scratchPath()
{
    const QString dir
        = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    return QStringLiteral("%1/voltari-fuzz-%2.xls").arg(dir).arg(::getpid());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Reader reader;
    static const QString path = scratchPath();
    // Registered after `path` is constructed, so at exit the handler runs before the destructor of
    // `path`.
    static const bool cleanUp = std::atexit([] { QFile::remove(path); }) == 0;
    (void)cleanUp;

    FuzzedDataProvider in(data, size);
    XlsWorkbook book;
    QStringList names;
    std::vector<std::vector<Cell>> sheets;
    QString previous;
    qsizetype budget = 200'000; // characters of long and repeated texts

    const int sheetCount = in.ConsumeIntegralInRange(1, 3);
    for (int s = 0; s < sheetCount; ++s) {
        const QString name = in.ConsumeBool() ? textFrom(in, 34) : QStringLiteral("Sheet%1").arg(s);
        const bool allowed = nameAllowed(name, names);
        check(book.addSheet(name) == allowed, "a sheet name taken against the rule", name);
        if (!allowed) {
            check(book.hasFailed() && !book.save(path), "a failed workbook saved");
            return 0;
        }
        names << name;
        sheets.emplace_back();

        int row = 0;
        int column = -1;
        const int cells = in.ConsumeIntegralInRange(0, 200);
        for (int i = 0; i < cells && in.remaining_bytes() > 0; ++i) {
            // A step goes down one or two rows to a fresh column, or right by one to three
            // columns, so no place is written twice and the order is row by row. The comparison by
            // index at the end relies on this order.
            if (const int down = in.ConsumeIntegralInRange(0, 2); down > 0) {
                row += down;
                column = in.ConsumeIntegralInRange(0, 7);
            } else {
                column += 1 + in.ConsumeIntegralInRange(0, 2);
            }
            // max leaves a column already past the end as it is, so this step never goes left; the
            // test below then ends the sheet's cells.
            if (in.ConsumeIntegralInRange(0, 63) == 0)
                column = std::max(column, XlsWorkbook::MaxColumns - 1); // the last there is
            if (column >= XlsWorkbook::MaxColumns)
                break;

            QString text;
            switch (in.ConsumeIntegralInRange(0, 7)) {
            case 0:
                // Runs of equal texts, as a log has.
                if (budget >= previous.size()) {
                    text = previous;
                    budget -= previous.size();
                }
                break;
            case 1: {
                // Long texts, to split the string table over records; a
                // budget keeps every input quick to write and read back.
                const QString unit = textFrom(in, 3);
                const int times = in.ConsumeIntegralInRange(1, 6000);
                // Whole units are added, so the length limit never cuts a surrogate pair in two.
                for (int t = 0; t < times && text.size() + unit.size() <= XlsWorkbook::MaxTextLength
                     && budget >= unit.size();
                     ++t) {
                    text += unit;
                    budget -= unit.size();
                }
                break;
            }
            default:
                text = textFrom(in, 12);
            }
            previous = text;
            check(book.setText(s, row, column, text), "a cell refused", book.error().description);
            // setText must accept an empty text, but no cell is expected back for it.
            if (!text.isEmpty())
                sheets.back().push_back({row, column, text});
        }
    }
    check(book.save(path), "the workbook cannot be saved", book.error().description);

    const QJsonObject got = reader.read(path);
    check(!got.contains(QStringLiteral("error")), "the reader fails",
          got.value(QStringLiteral("error")).toString());
    const QJsonArray problems = got.value(QStringLiteral("problems")).toArray();
    check(problems.isEmpty(), "the string table breaks the format's rules",
          problems.isEmpty() ? QString() : problems.first().toString());
    check(got.value(QStringLiteral("warnings")).toString().isEmpty(), "the reader warns",
          got.value(QStringLiteral("warnings")).toString());

    const QJsonArray gotSheets = got.value(QStringLiteral("sheets")).toArray();
    check(gotSheets.size() == qsizetype(sheets.size()), "sheet count");
    for (qsizetype s = 0; s < gotSheets.size(); ++s) {
        const QJsonObject sheet = gotSheets[s].toObject();
        check(sheet.value(QStringLiteral("name")).toString() == names[s], "a sheet name read back",
              sheet.value(QStringLiteral("name")).toString());
        const QJsonArray cells = sheet.value(QStringLiteral("cells")).toArray();
        const std::vector<Cell> &expected = sheets[std::size_t(s)];
        check(cells.size() == qsizetype(expected.size()), "cell count");
        for (qsizetype i = 0; i < cells.size(); ++i) {
            // An answer cell holds row, column, type and text, in that order; 1 is xlrd's type for
            // a text cell.
            const QJsonArray cell = cells[i].toArray();
            const Cell &e = expected[std::size_t(i)];
            check(cell[0].toInt() == e.row && cell[1].toInt() == e.column, "a cell's place");
            check(cell[2].toInt() == 1, "a cell that is not text");
            check(cell[3].toString() == e.text, "a cell's text read back",
                  QStringLiteral("row %1 column %2").arg(e.row).arg(e.column));
        }
    }
    return 0;
}
