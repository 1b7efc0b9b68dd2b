// SPDX-License-Identifier: GPL-3.0-or-later
#include "biffrecords.h"

#include <QtEndian>

#include <algorithm>
#include <vector>

namespace Biff {

void RecordWriter::begin(RecordType type)
{
    Q_ASSERT(m_start < 0);
    m_start = m_out.size();
    u16(type);
    u16(0);
}

void RecordWriter::end()
{
    Q_ASSERT(m_start >= 0);
    const int size = dataSize();
    Q_ASSERT(size <= MaxDataSize);
    qToLittleEndian(std::uint16_t(size), m_out.data() + m_start + 2);
    m_start = -1;
}

void RecordWriter::u16(std::uint16_t v)
{
    char b[2];
    qToLittleEndian(v, b);
    m_out.append(b, 2);
}

void RecordWriter::u32(std::uint32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    m_out.append(b, 4);
}

void RecordWriter::chars(QStringView text, bool wide)
{
    const qsizetype at = m_out.size();
    if (wide) {
        m_out.resize(at + text.size() * 2);
        char *to = m_out.data() + at;
        for (QChar c : text) {
            qToLittleEndian(c.unicode(), to);
            to += 2;
        }
    } else {
        m_out.resize(at + text.size());
        char *to = m_out.data() + at;
        for (QChar c : text)
            *to++ = char(c.unicode());
    }
}

void RecordWriter::shortString(QStringView text)
{
    const bool wide = !isLatin1(text);
    u8(std::uint8_t(text.size()));
    u8(wide ? 1 : 0);
    chars(text, wide);
}

void RecordWriter::patchU32(qsizetype at, std::uint32_t v)
{
    qToLittleEndian(v, m_out.data() + at);
}

namespace {

// Whether a surrogate pair starts at `i`.
bool pairAt(QStringView text, qsizetype i)
{
    return i + 1 < text.size() && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate();
}

} // namespace

bool isLatin1(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

void writeBof(RecordWriter &w, Substream kind)
{
    w.begin(Bof);
    w.u16(0x0600); // BIFF8
    w.u16(std::uint16_t(kind));
    w.u16(0x0DBB); // build and year of the format's first release
    w.u16(0x07CC);
    w.u32(0);
    w.u32(0x06); // lowest version that can read the file: BIFF8
    w.end();
}

void writeEof(RecordWriter &w)
{
    w.begin(Eof);
    w.end();
}

void writeCodepage(RecordWriter &w)
{
    w.begin(Codepage);
    w.u16(1200); // UTF-16: strings carry their own encoding
    w.end();
}

void writeWindow1(RecordWriter &w)
{
    w.begin(Window1);
    w.u16(0x01E0); // position and size of the workbook window, in twips
    w.u16(0x005A);
    w.u16(0x3FCF);
    w.u16(0x2A4E);
    w.u16(0x0038); // scroll bars and sheet tabs shown
    w.u16(0); // the first sheet is active
    w.u16(0); // and the first tab shown
    w.u16(1); // one sheet selected
    w.u16(0x0258); // tab area width, per mille of the window
    w.end();
}

void writeFont(RecordWriter &w, QStringView name, int heightTwips)
{
    w.begin(Font);
    w.u16(std::uint16_t(heightTwips));
    w.u16(0); // not italic, not struck out
    w.u16(0x7FFF); // the window text colour
    w.u16(400); // normal weight
    w.u16(0); // no super- or subscript
    w.u8(0); // not underlined
    w.u8(0); // family and character set left to the reader
    w.u8(0);
    w.u8(0);
    w.shortString(name);
    w.end();
}

namespace {

void writeXf(RecordWriter &w, bool style, std::uint8_t usedAttributes)
{
    w.begin(Xf);
    w.u16(0); // font 0
    w.u16(0); // number format: General
    // Locked; a style format has no parent (0xFFF), a cell format has the Normal style.
    w.u16(style ? 0xFFF5 : 0x0001);
    w.u8(0x20); // aligned to the bottom, horizontally by type
    w.u8(0); // no rotation
    w.u8(0); // no indent
    w.u8(usedAttributes);
    w.u32(0); // no borders
    w.u32(0);
    w.u16(0x20C0); // pattern colours: the system's window text and background
    w.end();
}

} // namespace

void writeDefaultXfs(RecordWriter &w)
{
    // Readers expect the fifteen style formats the format reserves before
    // the first cell format. Only the first is the Normal style; the others
    // mark every attribute as their own so they stand alone.
    writeXf(w, true, 0);
    for (int i = 1; i < 15; ++i)
        writeXf(w, true, 0xF4);
    writeXf(w, false, 0);
}

void writeNormalStyle(RecordWriter &w)
{
    w.begin(Style);
    w.u16(0x8000); // built in, style format 0
    w.u8(0); // Normal
    w.u8(0xFF); // no outline level
    w.end();
}

qsizetype writeBoundSheet(RecordWriter &w, QStringView name)
{
    w.begin(BoundSheet);
    const qsizetype at = w.position();
    w.u32(0);
    w.u8(0); // visible
    w.u8(0); // a worksheet
    w.shortString(name);
    w.end();
    return at;
}

void writeSharedStrings(RecordWriter &w, std::span<const QString> strings, std::uint32_t references,
                        std::int64_t streamOffset)
{
    const auto unique = std::uint32_t(strings.size());
    // EXTSST points at every dsst-th string, in at most 128 buckets.
    const std::uint32_t perBucket = std::max<std::uint32_t>(unique / 128 + 1, 8);
    struct Bucket
    {
        std::uint32_t streamPosition;
        std::uint16_t recordOffset;
    };
    std::vector<Bucket> buckets;

    qsizetype recordStart = w.position();
    const auto startContinue = [&] {
        w.end();
        recordStart = w.position();
        w.begin(Continue);
    };

    w.begin(Sst);
    w.u32(references);
    w.u32(unique);
    for (std::uint32_t i = 0; i < unique; ++i) {
        const QString &s = strings[i];
        const bool wide = !isLatin1(s);
        const int charSize = wide ? 2 : 1;
        // The count and the option byte stay with the first character.
        const int firstChar = s.isEmpty() ? 0 : pairAt(s, 0) ? 2 : 1;
        if (w.room() < 3 + firstChar * charSize)
            startContinue();
        if (i % perBucket == 0)
            buckets.push_back({std::uint32_t(streamOffset + w.position()),
                               std::uint16_t(w.position() - recordStart)});
        w.u16(std::uint16_t(s.size()));
        w.u8(wide ? 1 : 0);
        QStringView rest(s);
        for (;;) {
            qsizetype fit = std::min<qsizetype>(rest.size(), w.room() / charSize);
            // A character beyond the basic plane is a surrogate pair, and
            // readers decode each record's part of a string on its own.
            if (fit > 0 && pairAt(rest, fit - 1))
                --fit;
            w.chars(rest.first(fit), wide);
            rest = rest.sliced(fit);
            if (rest.isEmpty())
                break;
            // A string goes on in the next record after a whole character,
            // which starts with the option byte again.
            startContinue();
            w.u8(wide ? 1 : 0);
        }
    }
    w.end();

    w.begin(ExtSst);
    w.u16(std::uint16_t(perBucket));
    for (const Bucket &b : buckets) {
        w.u32(b.streamPosition);
        w.u16(b.recordOffset);
        w.u16(0);
    }
    w.end();
}

void writeDefColWidth(RecordWriter &w, int characters)
{
    w.begin(DefColWidth);
    w.u16(std::uint16_t(characters));
    w.end();
}

void writeColInfo(RecordWriter &w, int firstColumn, int lastColumn, int width, int xf)
{
    w.begin(ColInfo);
    w.u16(std::uint16_t(firstColumn));
    w.u16(std::uint16_t(lastColumn));
    w.u16(std::uint16_t(width));
    w.u16(std::uint16_t(xf));
    w.u16(0x0002); // the width was set on purpose, not fitted
    w.u16(0);
    w.end();
}

void writeDimensions(RecordWriter &w, int firstRow, int endRow, int firstColumn, int endColumn)
{
    w.begin(Dimensions);
    w.u32(std::uint32_t(firstRow));
    w.u32(std::uint32_t(endRow));
    w.u16(std::uint16_t(firstColumn));
    w.u16(std::uint16_t(endColumn));
    w.u16(0);
    w.end();
}

void writeWindow2(RecordWriter &w, bool frozen, bool selected)
{
    // Grid lines, headers, zeros, outline symbols and the automatic header
    // colour shown; frozen panes are frozen without a split bar.
    std::uint16_t flags = 0x0002 | 0x0004 | 0x0010 | 0x0020 | 0x0080;
    if (frozen)
        flags |= 0x0008 | 0x0100;
    if (selected)
        flags |= 0x0200 | 0x0400;
    w.begin(Window2);
    w.u16(flags);
    w.u16(0); // top row shown
    w.u16(0); // left column shown
    w.u16(0x40); // header colour: automatic
    w.u16(0);
    w.u16(0); // zoom: the defaults
    w.u16(0);
    w.u32(0);
    w.end();
}

void writeFrozenRowsPane(RecordWriter &w, int rows)
{
    w.begin(Pane);
    w.u16(0); // no columns frozen
    w.u16(std::uint16_t(rows));
    w.u16(std::uint16_t(rows)); // first row shown in the lower pane
    w.u16(0);
    w.u8(2); // the lower pane is active
    w.u8(0);
    w.end();
}

void writeSelection(RecordWriter &w, int pane, int row, int column)
{
    w.begin(Selection);
    w.u8(std::uint8_t(pane));
    w.u16(std::uint16_t(row));
    w.u16(std::uint16_t(column));
    w.u16(0); // the active cell is in the first selected range
    w.u16(1); // of one range
    w.u16(std::uint16_t(row));
    w.u16(std::uint16_t(row));
    w.u8(std::uint8_t(column));
    w.u8(std::uint8_t(column));
    w.end();
}

void putLabelSst(char *to, int row, int column, int xf, std::uint32_t stringIndex)
{
    qToLittleEndian(std::uint16_t(LabelSst), to);
    qToLittleEndian(std::uint16_t(LabelSstSize - HeaderSize), to + 2);
    qToLittleEndian(std::uint16_t(row), to + 4);
    qToLittleEndian(std::uint16_t(column), to + 6);
    qToLittleEndian(std::uint16_t(xf), to + 8);
    qToLittleEndian(stringIndex, to + 10);
}

} // namespace Biff
