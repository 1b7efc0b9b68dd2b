// SPDX-License-Identifier: GPL-3.0-or-later
#include "xlsxsplice.h"

#include <QFile>

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace XlsxSplice {

namespace {

// Entries that are copied unchanged pass through a buffer of this size, whatever their length.
constexpr std::size_t Chunk = 1 << 16;

struct UnzipCloser
{
    void operator()(void *file) const { unzClose(file); }
};
// Closes the target on the early returns only. The successful path releases the pointer first,
// because it needs the result of zipClose.
struct ZipCloser
{
    void operator()(void *file) const { zipClose(file, nullptr); }
};

// The entry's bytes, inflated.
bool readEntry(unzFile in, std::uint64_t size, std::string *xml)
{
    // Holds the whole entry in memory, which suits sheets that carry little more than a header
    // row. A short read counts as failure, and closing the entry after a full read reports a
    // checksum mismatch.
    if (unzOpenCurrentFile(in) != UNZ_OK)
        return false;
    xml->resize(size);
    const int got = unzReadCurrentFile(in, xml->data(), unsigned(size));
    return unzCloseCurrentFile(in) == UNZ_OK && got >= 0 && std::uint64_t(got) == size;
}

zip_fileinfo fileInfoOf(const unz_file_info64 &info)
{
    zip_fileinfo zi {};
    zi.tmz_date.tm_sec = info.tmu_date.tm_sec;
    zi.tmz_date.tm_min = info.tmu_date.tm_min;
    zi.tmz_date.tm_hour = info.tmu_date.tm_hour;
    zi.tmz_date.tm_mday = info.tmu_date.tm_mday;
    zi.tmz_date.tm_mon = info.tmu_date.tm_mon;
    zi.tmz_date.tm_year = info.tmu_date.tm_year;
    zi.dosDate = info.dosDate;
    zi.internal_fa = info.internal_fa;
    zi.external_fa = info.external_fa;
    return zi;
}

} // namespace

// Cuts the sheet just before </sheetData>, so that rows put between head and tail follow those the
// library wrote. The dimension is replaced on the way, for instance a stated A1:C1 by A1:C51. On
// false, head and tail are left untouched.
bool splitSheet(std::string_view xml, const SheetRows &sheet, std::string *head, std::string *tail)
{
    const std::string stated = "<dimension ref=\"" + sheet.statedDimension + "\"/>";
    constexpr std::string_view SheetDataEnd = "</sheetData>";
    const std::size_t dimension = xml.find(stated);
    const std::size_t end = xml.find(SheetDataEnd);
    // The end tag must occur exactly once and after the dimension, otherwise the place for the
    // rows would be ambiguous. A sheet without any row is refused too if its element is written as
    // <sheetData/>, which has no end tag.
    if (dimension == std::string_view::npos || end == std::string_view::npos || end < dimension
        || xml.find(SheetDataEnd, end + 1) != std::string_view::npos)
        return false;
    head->assign(xml.substr(0, dimension));
    *head += "<dimension ref=\"" + sheet.dimension + "\"/>";
    head->append(xml.substr(dimension + stated.size(), end - dimension - stated.size()));
    tail->assign(xml.substr(end));
    return true;
}

// Walks the source's entries in order and writes each to the target. Entries not named in sheets
// go over in their compressed form; a named one is inflated, split, and written again as head,
// spooled rows and tail. After a failure the target may be left incomplete, and removing it is up
// to the caller.
bool copyWithRows(const QString &source, const QString &target,
                  const std::vector<SheetRows> &sheets, DeflateSpool &spool, const QString &what,
                  ExportError *error)
{
    // A non-zero errno takes precedence over the given reason. That is why errno is cleared before
    // calls that may set it, and before failures that are not the system's: a stale value would
    // report the wrong cause.
    const auto failed = [&](const QString &why) {
        const int e = errno;
        *error = e != 0
            ? ExportError::fromErrno(e, what)
            : ExportError {ExportError::FileAccess, QStringLiteral("%1: %2").arg(what, why)};
        return false;
    };
    errno = 0;
    std::unique_ptr<void, UnzipCloser> in(unzOpen64(QFile::encodeName(source).constData()));
    if (!in)
        return failed(QStringLiteral("cannot read the workbook's parts"));
    errno = 0;
    std::unique_ptr<void, ZipCloser> out(
        zipOpen64(QFile::encodeName(target).constData(), APPEND_STATUS_CREATE));
    if (!out)
        return failed(QStringLiteral("cannot create the workbook"));

    std::size_t spliced = 0;
    std::string buffer(Chunk, '\0');
    for (int status = unzGoToFirstFile(in.get()); status != UNZ_END_OF_LIST_OF_FILE;
         status = unzGoToNextFile(in.get())) {
        if (status != UNZ_OK)
            return failed(QStringLiteral("cannot read the workbook's parts"));
        unz_file_info64 info {};
        char name[512];
        if (unzGetCurrentFileInfo64(in.get(), &info, name, sizeof name, nullptr, 0, nullptr, 0)
            != UNZ_OK)
            return failed(QStringLiteral("cannot read the workbook's parts"));
        const zip_fileinfo zi = fileInfoOf(info);
        const auto sheet = std::find_if(sheets.begin(), sheets.end(),
                                        [&](const SheetRows &s) { return s.entry == name; });
        errno = 0;
        if (sheet == sheets.end()) {
            // Copied as it is, still compressed.
            int method = 0, level = 0;
            // The last argument asks for the raw bytes. Method and level are read from the source
            // so that the new entry can declare the same ones.
            if (unzOpenCurrentFile2(in.get(), &method, &level, 1) != UNZ_OK)
                return failed(QStringLiteral("cannot read the workbook's parts"));
            if (zipOpenNewFileInZip2_64(out.get(), name, &zi, nullptr, 0, nullptr, 0, nullptr,
                                        method, level, 1, 1)
                != ZIP_OK)
                return failed(QStringLiteral("cannot write the workbook"));
            for (;;) {
                const int got
                    = unzReadCurrentFile(in.get(), buffer.data(), unsigned(buffer.size()));
                if (got < 0)
                    return failed(QStringLiteral("cannot read the workbook's parts"));
                if (got == 0)
                    break;
                errno = 0;
                if (zipWriteInFileInZip(out.get(), buffer.data(), unsigned(got)) != ZIP_OK)
                    return failed(QStringLiteral("cannot write the workbook"));
            }
            unzCloseCurrentFile(in.get());
            errno = 0;
            // In raw mode the zip library never sees the plain bytes, so their size and checksum
            // have to come from the source's entry.
            if (zipCloseFileInZipRaw64(out.get(), info.uncompressed_size, info.crc) != ZIP_OK)
                return failed(QStringLiteral("cannot write the workbook"));
            continue;
        }

        std::string xml, headXml, tailXml;
        if (!readEntry(in.get(), info.uncompressed_size, &xml))
            return failed(QStringLiteral("cannot read the workbook's parts"));
        if (!splitSheet(xml, *sheet, &headXml, &tailXml)) {
            errno = 0;
            return failed(
                QStringLiteral("unexpected sheet layout in %1").arg(QString::fromUtf8(name)));
        }
        // Head, rows and tail are deflated separately but end up back to back in one entry, so
        // only the tail is passed true as the last piece.
        const DeflateSpool::Deflated head = DeflateSpool::deflate(headXml, false);
        const DeflateSpool::Deflated tail = DeflateSpool::deflate(tailXml, true);
        if (head.bytes.empty() || tail.bytes.empty()) {
            errno = 0;
            return failed(QStringLiteral("compression failed"));
        }
        errno = 0;
        if (zipOpenNewFileInZip2_64(out.get(), name, &zi, nullptr, 0, nullptr, 0, nullptr,
                                    Z_DEFLATED, DeflateSpool::Level, 1, 1)
            != ZIP_OK)
            return failed(QStringLiteral("cannot write the workbook"));
        const auto put = [&](const char *data, std::size_t size) {
            errno = 0;
            return zipWriteInFileInZip(out.get(), data, unsigned(size)) == ZIP_OK;
        };
        if (!put(head.bytes.data(), head.bytes.size()))
            return failed(QStringLiteral("cannot write the workbook"));
        // The read can fail on either side. If the spool has no error set, it was put that failed
        // to write to the target; otherwise the spool's own error is passed on.
        if (!spool.read(sheet->rows, put)) {
            if (!spool.error().isSet())
                return failed(QStringLiteral("cannot write the workbook"));
            *error = spool.error();
            return false;
        }
        if (!put(tail.bytes.data(), tail.bytes.size()))
            return failed(QStringLiteral("cannot write the workbook"));
        // The checksum of the joined text is worked out from those of its pieces, without reading
        // the rows again. Each step needs the plain length of the piece being appended, and the
        // order must match the order written. With plain lengths of 600, 50,000 and 400 bytes the
        // entry is closed with a length of 51,000.
        std::uint32_t crc = head.crc;
        crc = std::uint32_t(crc32_combine(crc, sheet->rows.crc, z_off_t(sheet->rows.length)));
        crc = std::uint32_t(crc32_combine(crc, tail.crc, z_off_t(tail.length)));
        const std::uint64_t length = head.length + sheet->rows.length + tail.length;
        errno = 0;
        if (zipCloseFileInZipRaw64(out.get(), length, crc) != ZIP_OK)
            return failed(QStringLiteral("cannot write the workbook"));
        ++spliced;
    }
    // Rows whose entry name matched nothing in the source would otherwise be lost without notice:
    // with two sheets given and one spliced, the copy fails here.
    if (spliced != sheets.size()) {
        errno = 0;
        return failed(QStringLiteral("a sheet of readings is missing"));
    }
    errno = 0;
    // Closing writes the zip's central directory, so the file is not complete until this succeeds.
    // The pointer is released first to keep its deleter from closing the file a second time.
    if (zipClose(out.release(), nullptr) != ZIP_OK)
        return failed(QStringLiteral("cannot write the workbook"));
    return true;
}

} // namespace XlsxSplice
