// SPDX-License-Identifier: GPL-3.0-or-later
#include "xlsworkbook.h"

#include "biffrecords.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QtEndian>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-output.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <unistd.h>

namespace {

constexpr int CellXf = 15; // the default cell format, after the style formats
// Cell records held in memory; a workbook with more spools them to a file.
constexpr qsizetype SpoolChunk = 1 << 20;
// BIFF8 files keep their records under this name. Excel 5 and 95 files use "Book", so load() finds
// no stream in them and refuses them.
constexpr char WorkbookStream[] = "Workbook";

struct GObjectUnref
{
    void operator()(void *object) const
    {
        if (object)
            g_object_unref(object);
    }
};
// Takes over one GObject reference and drops it at the end of the scope. It adds no reference of
// its own, so hand it just pointers the caller owns.
template<typename T>
using GsfRef = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree
{
    void operator()(GError *e) const { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

// Picks the error number from the most exact source at hand: a GLib file error, then an errno that
// libgsf put in the GError, then the errno saved by the caller. A GLib file error with a code not
// listed here stays FileAccess, whatever savedErrno holds. The text comes from the GError alone,
// so without one it reads "unknown error" even if errno gave the number.
ExportError errorFrom(const GError *e, int savedErrno, const QString &what)
{
    int number = ExportError::FileAccess;
    if (e && e->domain == G_FILE_ERROR) {
        switch (e->code) {
        case G_FILE_ERROR_NOENT:
        case G_FILE_ERROR_NOTDIR:
            number = ExportError::PathNotFound;
            break;
        case G_FILE_ERROR_ACCES:
        case G_FILE_ERROR_PERM:
        case G_FILE_ERROR_ROFS:
            number = ExportError::PermissionDenied;
            break;
        case G_FILE_ERROR_NOSPC:
            number = ExportError::DiskFull;
            break;
        default:
            break;
        }
    } else if (e && e->domain == gsf_output_error_id() && e->code > 0) {
        number = ExportError::numberForErrno(e->code); // libgsf passes errno on
    } else if (savedErrno != 0) {
        number = ExportError::numberForErrno(savedErrno);
    }
    const QString reason = e ? QString::fromUtf8(e->message) : QStringLiteral("unknown error");
    return {number, QStringLiteral("%1: %2").arg(what, reason)};
}

// Names the temporary directory in the message, since the disk that is full or locked may not be
// the one the workbook is saved to.
QString temporaryData(const QString &what)
{
    return QStringLiteral("%1 in \"%2\"").arg(what, QDir::tempPath());
}

// The names of the worksheets a workbook stream's globals list.
bool readSheetNames(GsfInput *stream, QStringList &names, QString &problem)
{
    bool first = true;
    QByteArray data;
    for (;;) {
        // A record is a 2-byte type and a 2-byte data size, both little-endian, then the data.
        // Reading type and size apart from the data lets the loop step over record types it
        // doesn't know.
        guint8 header[Biff::HeaderSize];
        if (!gsf_input_read(stream, sizeof header, header)) {
            problem = QStringLiteral("the workbook stream ends early");
            return false;
        }
        const auto type = qFromLittleEndian<std::uint16_t>(header);
        const auto size = qFromLittleEndian<std::uint16_t>(header + 2);
        data.resize(size);
        // A record without data has nothing to read, and the size test keeps that from counting as
        // a failed read.
        if (size > 0 && !gsf_input_read(stream, size, reinterpret_cast<guint8 *>(data.data()))) {
            problem = QStringLiteral("the workbook stream ends early");
            return false;
        }
        const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
        if (first) {
            // The first record has to open a BIFF8 globals substream. The size test comes first,
            // as the two fields after it read data bytes 0 to 3.
            if (type != Biff::Bof || size < 4 || qFromLittleEndian<std::uint16_t>(bytes) != 0x0600
                || qFromLittleEndian<std::uint16_t>(bytes + 2)
                    != std::uint16_t(Biff::Substream::Globals)) {
                problem = QStringLiteral("not an Excel 97-2003 workbook");
                return false;
            }
            first = false;
            continue;
        }
        // The globals end here. The sheets' own substreams follow and are not read, which is why
        // no cells are loaded.
        if (type == Biff::Eof)
            return true;
        // The size test guards the bytes read below: 5 is the sheet type, 6 the name's length, 7
        // its flags. Hidden worksheets are listed too, since the visibility in byte 4 isn't looked
        // at.
        if (type != Biff::BoundSheet || size < 8 || bytes[5] != 0)
            continue; // not a worksheet
        const int count = bytes[6];
        const bool wide = bytes[7] & 1;
        // The length counts characters, not bytes. A wide name of 10 characters needs 8 + 20 = 28
        // bytes, a narrow one 18. A larger count than the record holds would read past the data.
        if (8 + count * (wide ? 2 : 1) > size) {
            problem = QStringLiteral("a sheet name is cut short");
            return false;
        }
        QString name;
        // A narrow name stores just the low byte of each UTF-16 unit, so the byte is the
        // character's code.
        for (int i = 0; i < count; ++i)
            name += wide ? QChar(qFromLittleEndian<std::uint16_t>(bytes + 8 + 2 * i))
                         : QChar(char16_t(bytes[8 + i]));
        names << name;
    }
}

} // namespace

// Defined here and not in the header, where QTemporaryFile is only declared: destroying the
// unique_ptr that holds it needs the full type.
XlsWorkbook::XlsWorkbook() = default;
XlsWorkbook::~XlsWorkbook() = default;

// Keeps the first error and drops later ones, which are mostly its consequences. Returning false
// lets callers report and leave in one statement.
bool XlsWorkbook::fail(ExportError error)
{
    if (!m_error.isSet())
        m_error = std::move(error);
    return false;
}

QString XlsWorkbook::sheetName(int sheet) const
{
    return sheet >= 0 && sheet < sheetCount() ? m_sheets[std::size_t(sheet)].name : QString();
}

// Lengths count UTF-16 units. With the default exceptSheet of -1 the name is compared with every
// sheet. setSheetName() passes the sheet's own index, so "Log" can become "LOG" while a second
// sheet "LOG" is refused.
QString XlsWorkbook::sheetNameProblem(const QString &name, int exceptSheet) const
{
    if (name.isEmpty() || name.size() > MaxSheetNameLength)
        return QStringLiteral("a sheet name has 1 to %1 characters").arg(MaxSheetNameLength);
    for (QChar c : name) {
        if (QStringView(u"[]:*?/\\").contains(c))
            return QStringLiteral("a sheet name cannot hold %1").arg(c);
    }
    if (name.startsWith(u'\'') || name.endsWith(u'\''))
        return QStringLiteral("a sheet name cannot begin or end with an apostrophe");
    for (int i = 0; i < sheetCount(); ++i) {
        if (i != exceptSheet && name.compare(sheetName(i), Qt::CaseInsensitive) == 0)
            return QStringLiteral("there is a sheet named \"%1\" already").arg(sheetName(i));
    }
    return {};
}

bool XlsWorkbook::load(const QString &path)
{
    if (hasFailed())
        return false;
    const QString what = QStringLiteral("Cannot open \"%1\"").arg(path);
    GError *raw = nullptr;
    GsfRef<GsfInput> input(gsf_input_stdio_new(QFile::encodeName(path).constData(), &raw));
    // Saved at once, because the calls that build the message may change errno.
    const int savedErrno = errno;
    GErrorPtr error(raw);
    if (!input)
        return fail(errorFrom(error.get(), savedErrno, what));
    raw = nullptr;
    GsfRef<GsfInfile> ole(gsf_infile_msole_new(input.get(), &raw));
    error.reset(raw);
    if (!ole)
        return fail({ExportError::BadFileFormat, what + QStringLiteral(": not a compound file")});
    GsfRef<GsfInput> stream(gsf_infile_child_by_name(ole.get(), WorkbookStream));
    if (!stream) {
        return fail(
            {ExportError::BadFileFormat, what + QStringLiteral(": not an Excel 97-2003 workbook")});
    }
    QStringList names;
    QString problem;
    if (!readSheetNames(stream.get(), names, problem))
        return fail({ExportError::BadFileFormat, QStringLiteral("%1: %2").arg(what, problem)});
    // A workbook with nothing but chart sheets ends up here as well, since readSheetNames() skips
    // those.
    if (names.isEmpty())
        return fail({ExportError::BadFileFormat, what + QStringLiteral(": it has no worksheet")});

    // The old sheets go only after the file has been read in full, and before addSheet() runs,
    // which would otherwise refuse a loaded name that one of them has. Loaded names pass the same
    // checks as new ones. Of several loaded sheets, just the last takes cells.
    m_sheets.clear();
    for (const QString &name : names) {
        if (!addSheet(name))
            return false;
    }
    return true;
}

// A sheet that no longer takes cells can still be renamed, because names are first written in
// save().
bool XlsWorkbook::setSheetName(int sheet, const QString &name)
{
    if (hasFailed())
        return false;
    if (sheet < 0 || sheet >= sheetCount())
        return fail(
            {ExportError::InvalidArgument, QStringLiteral("There is no sheet %1").arg(sheet + 1)});
    const QString problem = sheetNameProblem(name, sheet);
    if (!problem.isEmpty())
        return fail({ExportError::InvalidArgument,
                     QStringLiteral("Cannot name a sheet \"%1\": %2").arg(name, problem)});
    m_sheets[std::size_t(sheet)].name = name;
    return true;
}

bool XlsWorkbook::addSheet(const QString &name)
{
    if (hasFailed())
        return false;
    const QString problem = sheetNameProblem(name);
    if (!problem.isEmpty())
        return fail({ExportError::InvalidArgument,
                     QStringLiteral("Cannot name a sheet \"%1\": %2").arg(name, problem)});
    Sheet sheet;
    sheet.name = name;
    // The sheet starts as an empty range at the end of the spool. spoolCell() moves spoolEnd on
    // with each record, so a sheet without cells keeps both offsets equal.
    sheet.spoolBegin = sheet.spoolEnd = m_spoolSize;
    m_sheets.push_back(sheet);
    // A new sheet starts new runs of texts.
    std::fill(m_lastInColumn.begin(), m_lastInColumn.end(), NoString);
    return true;
}

bool XlsWorkbook::setText(int sheet, int row, int column, QStringView text)
{
    if (hasFailed())
        return false;
    if (sheet < 0 || sheet >= sheetCount())
        return fail(
            {ExportError::InvalidArgument, QStringLiteral("There is no sheet %1").arg(sheet + 1)});
    if (sheet != sheetCount() - 1) {
        return fail(
            {ExportError::InvalidArgument,
             QStringLiteral("Sheet %1 is complete: cells go to the newest sheet").arg(sheet + 1)});
    }
    if (row < 0 || row >= MaxRows || column < 0 || column >= MaxColumns) {
        return fail(
            {ExportError::InvalidArgument,
             QStringLiteral("A sheet has rows 1 to %1 and columns 1 to %2, not row %3, column %4")
                 .arg(MaxRows)
                 .arg(MaxColumns)
                 .arg(row + 1)
                 .arg(column + 1)});
    }
    Sheet &s = m_sheets.back();
    // After row 2, column 3, another cell at (2, 3) is refused while (2, 4) and (3, 0) pass. Both
    // marks start at -1, so the first cell of a sheet can be anywhere. This order lets records go
    // to the spool as they come, without sorting.
    if (row < s.lastSetRow || (row == s.lastSetRow && column <= s.lastSetColumn)) {
        return fail({ExportError::InvalidArgument,
                     QStringLiteral("Cells are written row by row, left to right: row %1, column "
                                    "%2 comes too late")
                         .arg(row + 1)
                         .arg(column + 1)});
    }
    if (text.size() > MaxTextLength) {
        return fail({ExportError::InvalidArgument,
                     QStringLiteral("A cell holds at most %1 characters").arg(MaxTextLength)});
    }
    // Leaves the last position, the used range and the column's last text as they are, so a later
    // call may still put a text in this cell.
    if (text.isEmpty())
        return true;

    // Grow the vector before taking the reference below, since resizing may move its elements.
    if (std::size_t(column) >= m_lastInColumn.size())
        m_lastInColumn.resize(std::size_t(column) + 1, NoString);
    std::uint32_t &last = m_lastInColumn[std::size_t(column)];
    // For "OK", "OK", "FAIL" down one column, the first and third go through add(), while the
    // second reuses the stored index and just counts one more use. The comparison with NoString
    // has to come first, as that value is no valid index.
    if (last != NoString && m_strings.strings()[last] == text)
        m_strings.addReference();
    else
        last = m_strings.add(text);
    return spoolCell(row, column, last);
}

bool XlsWorkbook::spoolCell(int row, int column, std::uint32_t stringIndex)
{
    if (!m_spool)
        m_spool.reset(new char[SpoolChunk]);
    // Flushes before a record that would not fit whole, so no record runs past the end of the
    // buffer.
    if (m_spoolUsed + Biff::LabelSstSize > SpoolChunk && !flushSpool())
        return false;
    Sheet &s = m_sheets.back();
    Biff::putLabelSst(m_spool.get() + m_spoolUsed, row, column, CellXf, stringIndex);
    m_spoolUsed += Biff::LabelSstSize;
    // m_spoolUsed falls back to 0 at each flush, while m_spoolSize keeps growing. The sheets'
    // ranges are therefore offsets into the whole spool, not into the buffer.
    m_spoolSize += Biff::LabelSstSize;
    s.spoolEnd = m_spoolSize;
    // Rows never go down, so the first one set is the smallest and the latest the largest. Columns
    // start over in each row and need min and max: cells at (0, 3) and (1, 1) give columns 1 to 3.
    if (s.firstRow < 0)
        s.firstRow = row;
    s.lastRow = row;
    s.firstColumn = std::min(s.firstColumn, column);
    s.lastColumn = std::max(s.lastColumn, column);
    s.lastSetRow = row;
    s.lastSetColumn = column;
    return true;
}

// Moves the buffer to the temporary file, which is made on first use. From then on m_spoolFile
// being set also tells save() to read the cells from disk.
bool XlsWorkbook::flushSpool()
{
    if (!m_spoolFile) {
        m_spoolFile = std::make_unique<QTemporaryFile>(QDir::tempPath()
                                                       + QStringLiteral("/voltari-cells.XXXXXX"));
        // Cleared first, so that an errno left by some earlier call isn't reported as the cause.
        errno = 0;
        if (!m_spoolFile->open()) {
            const int savedErrno = errno;
            return fail(ExportError::fromFile(
                *m_spoolFile, savedErrno,
                temporaryData(QStringLiteral("Cannot make a temporary file"))));
        }
    }
    errno = 0;
    // QFile buffers too, so without flush() a full disk could go unnoticed here.
    const bool written
        = m_spoolFile->write(m_spool.get(), m_spoolUsed) == m_spoolUsed && m_spoolFile->flush();
    if (!written) {
        const int savedErrno = errno;
        return fail(
            ExportError::fromFile(*m_spoolFile, savedErrno,
                                  temporaryData(QStringLiteral("Cannot write temporary data"))));
    }
    m_spoolUsed = 0;
    return true;
}

// The records that come before a sheet's cells. They hold the used range, so they can be built
// only when the sheet has all its cells, in save().
QByteArray XlsWorkbook::sheetHead(const Sheet &sheet) const
{
    QByteArray out;
    Biff::RecordWriter w(out);
    Biff::writeBof(w, Biff::Substream::Worksheet);
    Biff::writeDefColWidth(w, DefaultColumnWidthChars);
    Biff::writeColInfo(w, 0, 0, FirstColumnWidth, CellXf);
    // The ends are one past the last row and column: cells in rows 0 to 9 and columns 0 to 2 give
    // 0, 10, 0, 3. A sheet without cells still has its starting values, firstColumn at MaxColumns
    // among them, which make no range, so it writes zeros.
    if (sheet.firstRow < 0)
        Biff::writeDimensions(w, 0, 0, 0, 0);
    else
        Biff::writeDimensions(w, sheet.firstRow, sheet.lastRow + 1, sheet.firstColumn,
                              sheet.lastColumn + 1);
    return out;
}

// The records that follow a sheet's cells. Just the first sheet is marked active, so that one
// alone is in front.
QByteArray XlsWorkbook::sheetTail(int index) const
{
    QByteArray out;
    Biff::RecordWriter w(out);
    const bool active = index == 0;
    Biff::writeWindow2(w, true, active);
    Biff::writeFrozenRowsPane(w, 1);
    Biff::writeSelection(w, 2, 1, 0);
    Biff::writeEof(w);
    return out;
}

namespace {

// The workbook stream, written through a buffer so that libgsf sees large
// writes. The OLE2 container goes to a QSaveFile that is committed only
// once everything is written.
class WorkbookFile
{
public:
    explicit WorkbookFile(const QString &path)
        : m_path(path)
        , m_file(path)
    {
    }

    // Closes what commit() did not get to, from the inside out, since closing the stream or the
    // container can still write to the layer below. The save file is a member and still open at
    // this point. If it was not committed, it then discards its data and the file at the path
    // stays as it was.
    ~WorkbookFile()
    {
        if (m_stream && !gsf_output_is_closed(m_stream.get()))
            gsf_output_close(m_stream.get());
        if (m_ole && !gsf_output_is_closed(GSF_OUTPUT(m_ole.get())))
            gsf_output_close(GSF_OUTPUT(m_ole.get()));
        if (m_sink && !gsf_output_is_closed(m_sink.get()))
            gsf_output_close(m_sink.get());
    }

    bool open()
    {
        errno = 0;
        if (!m_file.open(QIODevice::WriteOnly)) {
            const int savedErrno = errno;
            return fail(ExportError::fromFile(m_file, savedErrno, cannotWrite()));
        }
        // libgsf writes through its own FILE on a duplicate of the handle.
        const int fd = ::dup(m_file.handle());
        FILE *f = fd >= 0 ? ::fdopen(fd, "w+b") : nullptr;
        if (!f) {
            const int savedErrno = errno;
            // When fdopen() fails, the descriptor has no other owner and has to be closed here.
            if (fd >= 0)
                ::close(fd);
            return fail(ExportError::fromErrno(savedErrno, cannotWrite()));
        }
        // FALSE means that the sink owns f and closes it with itself. If no sink was made, f is
        // still ours, hence the fclose() below.
        m_sink.reset(gsf_output_stdio_new_FILE(QFile::encodeName(m_path).constData(), f, FALSE));
        if (!m_sink) {
            std::fclose(f);
            return fail({ExportError::FileAccess, cannotWrite()});
        }
        m_ole.reset(gsf_outfile_msole_new(m_sink.get()));
        // A null container gives a null stream, so the one test below covers both. FALSE asks for
        // a stream and not a directory.
        m_stream.reset(m_ole ? gsf_outfile_new_child(m_ole.get(), WorkbookStream, FALSE) : nullptr);
        if (!m_stream)
            return fail({ExportError::FileAccess, cannotWrite()});
        m_buffer.reserve(BufferSize);
        return true;
    }

    bool write(const char *data, qsizetype size)
    {
        // With 60000 bytes waiting, 6000 more would pass 65536, so the 60000 go out first and the
        // 6000 wait. Blocks of 65536 bytes or more bypass the buffer, but only after this flush,
        // or they would land ahead of older data.
        if (m_buffer.size() + size > BufferSize && !flush())
            return false;
        if (size >= BufferSize)
            return put(data, size);
        m_buffer.append(data, size);
        return true;
    }
    bool write(const QByteArray &bytes) { return write(bytes.constData(), bytes.size()); }

    // The order matters: the buffer goes to the stream, the stream closes into the container, the
    // container into the sink, and only then does the save file replace the target.
    bool commit()
    {
        if (!flush())
            return false;
        errno = 0;
        bool closed = gsf_output_close(m_stream.get());
        // The call stands before && so that the container is closed even if closing the stream
        // failed.
        closed = gsf_output_close(GSF_OUTPUT(m_ole.get())) && closed;
        if (!gsf_output_is_closed(m_sink.get()))
            closed = gsf_output_close(m_sink.get()) && closed;
        if (!closed)
            return failFromGsf();
        if (!m_file.commit()) {
            const int savedErrno = errno;
            return fail(ExportError::fromFile(m_file, savedErrno, cannotWrite()));
        }
        return true;
    }

    const ExportError &error() const { return m_error; }

private:
    static constexpr qsizetype BufferSize = 1 << 16;

    QString cannotWrite() const { return QStringLiteral("Cannot write \"%1\"").arg(m_path); }

    // Cancelling makes sure that a later commit of the save file can't replace the target with
    // half a workbook.
    bool fail(ExportError error)
    {
        if (!m_error.isSet())
            m_error = std::move(error);
        m_file.cancelWriting();
        return false;
    }

    // Asks the sink first, as it does the actual file writes, and then the layers above it. The
    // GError belongs to the output and must not be freed here.
    bool failFromGsf()
    {
        const int savedErrno = errno;
        const GError *e = gsf_output_error(m_sink.get());
        if (!e)
            e = gsf_output_error(m_stream.get());
        if (!e)
            e = gsf_output_error(GSF_OUTPUT(m_ole.get()));
        return fail(errorFrom(e, savedErrno, cannotWrite()));
    }

    bool put(const char *data, qsizetype size)
    {
        errno = 0;
        if (!gsf_output_write(m_stream.get(), gsize(size), reinterpret_cast<const guint8 *>(data)))
            return failFromGsf();
        return true;
    }

    bool flush()
    {
        if (m_buffer.isEmpty())
            return true;
        const bool ok = put(m_buffer.constData(), m_buffer.size());
        m_buffer.clear();
        return ok;
    }

    QString m_path;
    // Declared before the libgsf objects and so destroyed after them, as members go in reverse
    // order.
    QSaveFile m_file;
    GsfRef<GsfOutput> m_sink;
    GsfRef<GsfOutfile> m_ole;
    GsfRef<GsfOutput> m_stream;
    QByteArray m_buffer;
    ExportError m_error;
};

} // namespace

// Works in two steps: it builds all but the cells in memory and computes the offsets, then writes
// everything front to back in one pass. The globals come first in the stream but hold each sheet's
// position, so the sizes have to be known before the first write.
bool XlsWorkbook::save(const QString &path)
{
    if (hasFailed())
        return false;
    if (m_sheets.empty())
        return fail({ExportError::InvalidArgument, QStringLiteral("A workbook needs a sheet")});
    // Once a file exists, the newest cells may still be in the buffer. After this the cells are
    // either all in memory or all in the file, and the loop below handles just these two cases.
    if (m_spoolFile && m_spoolUsed > 0 && !flushSpool())
        return false;

    QByteArray globals;
    Biff::RecordWriter w(globals);
    Biff::writeBof(w, Biff::Substream::Globals);
    Biff::writeCodepage(w);
    Biff::writeWindow1(w);
    // Readers expect the four fonts the format reserves; all are the default.
    for (int i = 0; i < 4; ++i)
        Biff::writeFont(w, QString::fromLatin1(FontName), FontHeightTwips);
    Biff::writeDefaultXfs(w);
    Biff::writeNormalStyle(w);
    // Where in the globals each sheet's stream offset goes. The offsets are patched in below, once
    // the globals have their final length.
    std::vector<qsizetype> positionFields;
    for (const Sheet &sheet : m_sheets)
        positionFields.push_back(Biff::writeBoundSheet(w, sheet.name));
    Biff::writeSharedStrings(w, m_strings.strings(), m_strings.referenceCount(), 0);
    Biff::writeEof(w);

    std::vector<QByteArray> heads;
    std::vector<QByteArray> tails;
    // With globals of 5000 bytes and a first sheet of 1200 in head, cells and tail, the first
    // sheet starts at 5000 and the second at 6200. Patching overwrites bytes in place and leaves
    // the length alone.
    std::int64_t at = globals.size();
    for (std::size_t i = 0; i < m_sheets.size(); ++i) {
        heads.push_back(sheetHead(m_sheets[i]));
        tails.push_back(sheetTail(int(i)));
        // Tested before the cast, which would wrap a larger offset. The check after the loop
        // reports this case, and also a last sheet that starts below the limit but ends beyond it.
        if (at > std::numeric_limits<std::uint32_t>::max())
            break;
        w.patchU32(positionFields[i], std::uint32_t(at));
        at += heads.back().size() + (m_sheets[i].spoolEnd - m_sheets[i].spoolBegin)
            + tails.back().size();
    }
    if (at > std::numeric_limits<std::uint32_t>::max()) {
        return fail({ExportError::InvalidArgument,
                     QStringLiteral("The workbook would exceed the format's 4 GB")});
    }

    // Opened only now, so a workbook that is too large fails without touching the disk at the
    // target.
    WorkbookFile file(path);
    if (!file.open() || !file.write(globals))
        return fail(file.error());
    errno = 0;
    if (m_spoolFile && !m_spoolFile->seek(0)) {
        return fail(ExportError::fromFile(
            *m_spoolFile, errno, temporaryData(QStringLiteral("Cannot read temporary data"))));
    }
    QByteArray chunk;
    for (std::size_t i = 0; i < m_sheets.size(); ++i) {
        const Sheet &sheet = m_sheets[i];
        if (!file.write(heads[i]))
            return fail(file.error());
        if (!m_spoolFile) {
            if (!file.write(m_spool.get() + sheet.spoolBegin, sheet.spoolEnd - sheet.spoolBegin))
                return fail(file.error());
        } else {
            for (std::int64_t left = sheet.spoolEnd - sheet.spoolBegin; left > 0;) {
                // Cells are copied in pieces of at most 1 MiB, so memory use doesn't grow with the
                // sheet: 2.5 MiB go as 1, 1 and 0.5. A short read counts as a failure, since the
                // offsets already written rely on the full size.
                chunk.resize(qsizetype(std::min<std::int64_t>(left, SpoolChunk)));
                errno = 0;
                if (m_spoolFile->read(chunk.data(), chunk.size()) != chunk.size()) {
                    return fail(ExportError::fromFile(
                        *m_spoolFile, errno,
                        temporaryData(QStringLiteral("Cannot read temporary data"))));
                }
                if (!file.write(chunk))
                    return fail(file.error());
                left -= chunk.size();
            }
        }
        if (!file.write(tails[i]))
            return fail(file.error());
    }
    // Until this succeeds, an existing file at the path keeps its old content.
    if (!file.commit())
        return fail(file.error());
    return true;
}
