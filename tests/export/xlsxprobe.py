# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads an .xlsx workbook with openpyxl and prints what the export tests
check, as JSON: every sheet with its kind, frozen pane, filter, column
widths, stated dimension and cells (value, Python type and number format), and the charts
of chart sheets with their series and where their axes put the tick labels. Run with
Debian's /usr/bin/python3."""

import datetime
import json
import sys
import warnings

import openpyxl


def cell_json(cell):
    value = cell.value
    if isinstance(value, (datetime.datetime, datetime.date, datetime.time)):
        shown = value.isoformat()
    else:
        shown = value
    kind = type(value).__name__
    if kind in ("int", "float"):
        kind = "number"  # how the XML wrote the digits is not the writer's choice
    return {"v": shown, "type": kind, "format": cell.number_format}


def reference(data):
    if data is None:
        return None
    ref = data.numRef or getattr(data, "strRef", None)
    return ref.f if ref is not None else None


def chart_json(chart):
    series = []
    for s in chart.series:
        series.append({
            "x": reference(s.xVal) if getattr(s, "xVal", None) is not None else reference(s.cat),
            "y": reference(s.yVal) if getattr(s, "yVal", None) is not None else reference(s.val),
        })
    axes = {}
    for name in ("x_axis", "y_axis"):
        axis = getattr(chart, name, None)
        if axis is not None:
            axes[name] = {"tickLblPos": axis.tickLblPos}
    return {"type": type(chart).__name__, "series": series, "axes": axes}


def main():
    path = sys.argv[1]
    rows_up_to = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        book = openpyxl.load_workbook(path)
    sheets = []
    for sheet in book.worksheets + book.chartsheets:
        entry = {"name": sheet.title, "state": sheet.sheet_state}
        if isinstance(sheet, openpyxl.chartsheet.Chartsheet):
            entry["kind"] = "chart"
            entry["charts"] = [chart_json(c) for c in sheet._charts]
        else:
            entry["kind"] = "worksheet"
            entry["frozen"] = sheet.freeze_panes
            entry["filter"] = sheet.auto_filter.ref
            entry["maxRow"] = sheet.max_row
            entry["maxColumn"] = sheet.max_column
            entry["columnWidths"] = {k: d.width for k, d in sheet.column_dimensions.items()}
            rows = []
            for r, row in enumerate(sheet.iter_rows()):
                if r >= rows_up_to:
                    break
                rows.append([cell_json(c) for c in row])
            entry["rows"] = rows
        sheets.append(entry)
    # The dimension as the sheet states it, which the full load recomputes.
    stated = openpyxl.load_workbook(path, read_only=True)
    for entry in sheets:
        if entry["kind"] == "worksheet":
            entry["dimension"] = stated[entry["name"]].calculate_dimension()
    stated.close()
    order = [s.title for s in book._sheets]
    sheets.sort(key=lambda s: order.index(s["name"]))
    print(json.dumps({"warnings": [str(w.message) for w in caught], "sheets": sheets}))


if __name__ == "__main__":
    main()
