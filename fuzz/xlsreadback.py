# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads workbooks for the workbook fuzz target, one per request: a path on
a line in, one line of JSON out with every sheet's name and non-empty cells
([row, column, type, value]), the problems the strict walk of the shared
string table finds (tests/export/xlsprobe.py), or the reader's error.
Staying up spares the fuzz target a Python start per input. Run with
Debian's /usr/bin/python3, which sees python3-xlrd."""

import io
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "export"))

import xlrd  # noqa: E402
from xlrd import compdoc  # noqa: E402

from xlsprobe import check_strings  # noqa: E402


def read(path):
    log = io.StringIO()
    book = xlrd.open_workbook(path, logfile=log)
    with open(path, "rb") as f:
        stream = compdoc.CompDoc(f.read(), logfile=log).get_named_stream("Workbook")
    sheets = []
    for sheet in book.sheets():
        cells = []
        for r in range(sheet.nrows):
            for c in range(sheet.row_len(r)):
                cell = sheet.cell(r, c)
                if cell.ctype != xlrd.XL_CELL_EMPTY:
                    cells.append([r, c, cell.ctype, cell.value])
        sheets.append({"name": sheet.name, "cells": cells})
    return {"sheets": sheets, "problems": check_strings(stream)["problems"],
            "warnings": log.getvalue()}


def main():
    for line in sys.stdin:
        try:
            answer = read(line.rstrip("\n"))
        except Exception as e:  # every failure goes back to the target
            answer = {"error": "%s: %s" % (type(e).__name__, e)}
        sys.stdout.write(json.dumps(answer) + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
