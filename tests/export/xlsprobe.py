# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads an .xls workbook with xlrd and prints what the export tests check,
as JSON: sheets, cells, layout, fonts, and a strict walk of the shared
string table's records. Run with Debian's /usr/bin/python3."""

import hashlib
import io
import json
import struct
import sys

import xlrd
from xlrd import compdoc
from xlrd.book import unpack_SST_table

SST, CONTINUE, EXTSST, LABELSST = 0x00FC, 0x003C, 0x00FF, 0x00FD


def records(stream):
    out, pos = [], 0
    while pos + 4 <= len(stream):
        rtype, size = struct.unpack_from("<HH", stream, pos)
        out.append((rtype, pos, stream[pos + 4:pos + 4 + size]))
        pos += 4 + size
    return out


def check_strings(stream):
    """Walks SST, CONTINUE and EXTSST by the format's rules, independently
    of xlrd's lenient reading, and lists every rule broken."""
    problems = []
    recs = records(stream)
    for rtype, pos, data in recs:
        if len(data) > 8224:
            problems.append("record 0x%04X at %d has %d bytes" % (rtype, pos, len(data)))
    at = next((i for i, r in enumerate(recs) if r[0] == SST), None)
    if at is None:
        return {"problems": ["no SST record"], "continues": 0}
    parts = [recs[at]]
    for r in recs[at + 1:]:
        if r[0] != CONTINUE:
            break
        parts.append(r)
    total, unique = struct.unpack_from("<ii", parts[0][2], 0)
    r, p = 0, 8
    strings, starts = [], []
    for k in range(unique):
        data = parts[r][2]
        if p == len(data) and r + 1 < len(parts):
            r, p = r + 1, 0
            data = parts[r][2]
        if p + 3 > len(data):
            problems.append("string %d: count and options split from the record" % k)
            break
        starts.append((parts[r][1] + 4 + p, parts[r][1]))
        cch, flags = struct.unpack_from("<HB", data, p)
        p += 3
        if flags & ~1:
            problems.append("string %d: unexpected option bits 0x%02X" % (k, flags))
        wide = flags & 1
        text, left = [], cch
        while left:
            if p == len(data):
                if r + 1 >= len(parts):
                    problems.append("string %d runs past the last record" % k)
                    left = 0
                    break
                r, p = r + 1, 0
                data = parts[r][2]
                if data[0] not in (0, 1):
                    problems.append("string %d: continuation without an option byte" % k)
                wide = data[0] & 1
                p = 1
            width = 2 if wide else 1
            room = len(data) - p
            take = min(left, room // width)
            if take == 0 or (take < left and room % width):
                problems.append("string %d: a character is split between records" % k)
                left = 0
                break
            chunk = data[p:p + take * width]
            text.append(chunk.decode("utf_16_le" if wide else "latin_1"))
            p += take * width
            left -= take
        s = "".join(text)
        if (flags & 1) != (1 if any(ord(c) > 255 for c in s) else 0):
            problems.append("string %d: %s form for %r" % (k, "16-bit" if flags & 1 else "8-bit", s))
        strings.append(s)
    if r != len(parts) - 1 or p != len(parts[r][2]):
        problems.append("bytes left over after the last string")
    decoded, _ = unpack_SST_table([part[2] for part in parts], unique)
    if strings != decoded:
        problems.append("xlrd reads other strings than the records hold")
    if len(set(strings)) != len(strings):
        problems.append("a string is in the table twice")
    cells = sum(1 for rec in recs if rec[0] == LABELSST)
    if total != cells:
        problems.append("SST counts %d references, the sheets hold %d" % (total, cells))

    ext = [rec for rec in recs if rec[0] == EXTSST]
    if len(ext) != 1:
        problems.append("%d EXTSST records" % len(ext))
    else:
        data = ext[0][2]
        dsst = struct.unpack_from("<H", data, 0)[0]
        if dsst != max(unique // 128 + 1, 8):
            problems.append("EXTSST: %d strings a bucket" % dsst)
        buckets = (len(data) - 2) // 8
        if buckets != (unique + dsst - 1) // dsst:
            problems.append("EXTSST: %d buckets for %d strings" % (buckets, unique))
        for b in range(min(buckets, (len(starts) + dsst - 1) // dsst)):
            ib, cb = struct.unpack_from("<IH", data, 2 + 8 * b)
            start, record = starts[b * dsst]
            if ib != start or cb != start - record:
                problems.append("EXTSST bucket %d points at %d+%d, not %d+%d"
                                % (b, ib, cb, start, start - record))
    return {"problems": problems, "continues": len(parts) - 1}


def font_of(book, xf_index):
    f = book.font_list[book.xf_list[xf_index].font_index]
    return [f.name, f.height]


def main():
    path = sys.argv[1]
    rows_up_to = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    log = io.StringIO()
    book = xlrd.open_workbook(path, formatting_info=True, logfile=log)
    with open(path, "rb") as f:
        stream = compdoc.CompDoc(f.read(), logfile=log).get_named_stream("Workbook")

    sheets = []
    for sheet in book.sheets():
        digest = hashlib.sha256()
        ctypes, fonts, rows = set(), set(), []
        for r in range(sheet.nrows):
            values = [str(v) for v in sheet.row_values(r)]
            values += [""] * (7 - len(values))
            digest.update(("\t".join(values) + "\n").encode("utf-8"))
            if sheet.nrows <= rows_up_to:
                rows.append(values)
            for c in range(sheet.row_len(r)):
                cell = sheet.cell(r, c)
                if cell.ctype != xlrd.XL_CELL_EMPTY:
                    ctypes.add(cell.ctype)
                    fonts.add(tuple(font_of(book, cell.xf_index)))
        sheets.append({
            "name": sheet.name,
            "nrows": sheet.nrows,
            "ncols": sheet.ncols,
            "frozen": bool(sheet.panes_are_frozen),
            "frozenRows": sheet.horz_split_pos,
            "frozenColumns": sheet.vert_split_pos,
            "defaultColumnWidth": sheet.defcolwidth,
            "columnWidths": {str(c): i.width for c, i in sheet.colinfo_map.items()},
            "cellTypes": sorted(ctypes),
            "cellFonts": sorted(list(f) for f in fonts),
            "rows": rows,
            "digest": digest.hexdigest(),
        })
    normal = book.xf_list[0]
    print(json.dumps({
        "warnings": log.getvalue(),
        "biffVersion": book.biff_version,
        "defaultFont": font_of(book, 0) if normal else None,
        "sheets": sheets,
        "strings": check_strings(stream),
    }))


if __name__ == "__main__":
    main()
