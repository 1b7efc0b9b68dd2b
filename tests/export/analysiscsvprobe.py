#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Reads an analysis CSV as a script would, with csv and
# datetime.fromisoformat, and prints what it found as JSON: the header and
# per row the local time, the UTC offset in seconds, the function, the value
# as a float (null when empty), the unit, the overload as a number, and the
# same of the secondary display. Any cell these readers refuse fails it.
import csv
import datetime
import json
import sys


def number(text):
    return None if text == "" else float(text)


with open(sys.argv[1], newline="", encoding="utf-8") as f:
    reader = csv.reader(f)
    header = next(reader)
    rows = []
    for cells in reader:
        record = dict(zip(header, cells, strict=True))
        stamp = None
        offset = None
        if record["timestamp"]:
            when = datetime.datetime.fromisoformat(record["timestamp"])
            stamp = when.replace(tzinfo=None).isoformat(timespec="milliseconds")
            offset = int(when.utcoffset().total_seconds())
        rows.append([stamp, offset, record["function"],
                     number(record["value"]), record["unit"], int(record["overload"]),
                     number(record["secondary_value"]), record["secondary_unit"],
                     int(record["secondary_overload"])])
json.dump({"header": header, "rows": rows}, sys.stdout)
