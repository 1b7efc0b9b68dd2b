// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>

// BIFF8 records, the content of an Excel 97-2003 workbook stream: each one
// a 16-bit type, a 16-bit data size and at most 8,224 bytes of data, all
// little-endian.
namespace Biff {

enum RecordType : std::uint16_t {
    Bof = 0x0809,
    Eof = 0x000A,
    Codepage = 0x0042,
    Window1 = 0x003D,
    Font = 0x0031,
    Xf = 0x00E0,
    Style = 0x0293,
    BoundSheet = 0x0085,
    Sst = 0x00FC,
    Continue = 0x003C,
    ExtSst = 0x00FF,
    DefColWidth = 0x0055,
    ColInfo = 0x007D,
    Dimensions = 0x0200,
    LabelSst = 0x00FD,
    Window2 = 0x023E,
    Pane = 0x0041,
    Selection = 0x001D,
};

constexpr int HeaderSize = 4;
constexpr int MaxDataSize = 8224;
constexpr int LabelSstSize = HeaderSize + 10;

// What a BOF record opens.
enum class Substream : std::uint16_t { Globals = 0x0005, Worksheet = 0x0010 };

// Appends records to a byte array. A record's size is filled in when it ends.
class RecordWriter
{
public:
    explicit RecordWriter(QByteArray &out)
        : m_out(out)
    {
    }

    qsizetype position() const { return m_out.size(); }

    void begin(RecordType type);
    void end();
    // Bytes of data in the open record so far.
    int dataSize() const { return int(m_out.size() - m_start) - HeaderSize; }
    int room() const { return MaxDataSize - dataSize(); }

    void u8(std::uint8_t v) { m_out.append(char(v)); }
    void u16(std::uint16_t v);
    void u32(std::uint32_t v);
    void zeros(int count) { m_out.append(count, '\0'); }
    // Characters in the compressed (Latin-1) or the 16-bit form.
    void chars(QStringView text, bool wide);
    // A string with an 8-bit character count, as sheet and font names are.
    void shortString(QStringView text);

    // Overwrites a 32-bit field written earlier, at `at` in the array.
    void patchU32(qsizetype at, std::uint32_t v);

private:
    QByteArray &m_out;
    qsizetype m_start = -1;
};

// True when every character fits the compressed 8-bit form.
bool isLatin1(QStringView text);

void writeBof(RecordWriter &w, Substream kind);
void writeEof(RecordWriter &w);

// Workbook globals.
void writeCodepage(RecordWriter &w);
void writeWindow1(RecordWriter &w);
void writeFont(RecordWriter &w, QStringView name, int heightTwips);
// The fifteen style formats and the default cell format after them.
void writeDefaultXfs(RecordWriter &w);
void writeNormalStyle(RecordWriter &w);
// Returns where the sheet's stream position goes, to be patched later.
qsizetype writeBoundSheet(RecordWriter &w, QStringView name);
// SST with the CONTINUE records it needs, then EXTSST. `streamOffset` is
// the stream position of the writer's byte array's first byte.
void writeSharedStrings(RecordWriter &w, std::span<const QString> strings, std::uint32_t references,
                        std::int64_t streamOffset);

// Worksheets.
void writeDefColWidth(RecordWriter &w, int characters);
// `width` in 1/256 of the width of the default font's zero.
void writeColInfo(RecordWriter &w, int firstColumn, int lastColumn, int width, int xf);
// The used area, end row and end column one past the last used.
void writeDimensions(RecordWriter &w, int firstRow, int endRow, int firstColumn, int endColumn);
void writeWindow2(RecordWriter &w, bool frozen, bool selected);
// Freezes the top `rows` rows; the pane below them is the active one.
void writeFrozenRowsPane(RecordWriter &w, int rows);
void writeSelection(RecordWriter &w, int pane, int row, int column);

// A LABELSST cell record, LabelSstSize bytes, straight into `to`.
void putLabelSst(char *to, int row, int column, int xf, std::uint32_t stringIndex);

} // namespace Biff
