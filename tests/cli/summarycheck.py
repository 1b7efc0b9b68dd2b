# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks a summary CSV written by `voltari-cli export --every` against a
count of its own over `voltari-cli dump` output (en_US texts, stamps in
whole seconds): python3 summarycheck.py DUMP CSV INTERVAL_S LIMITS_JSON,
where LIMITS_JSON gives [low, high] (null for none) per SI unit. Prints what
differs and exits 1, or exits 0."""

import csv
import datetime
import json
import sys
from decimal import Decimal

UNITS = {"A": ("A", 0), "mV": ("V", -3), "V": ("V", 0), "Ω": ("Ω", 0), "kΩ": ("Ω", 3),
         "MΩ": ("Ω", 6), "nF": ("F", -9), "uF": ("F", -6), "mF": ("F", -3), "Hz": ("Hz", 0),
         "kHz": ("Hz", 3), "MHz": ("Hz", 6), "%": ("%", 0), "---": ("", 0)}
BRIDGE = 5


def readings(path):
    out = []
    with open(path, encoding="utf-8") as f:
        for index, line in enumerate(f):
            func, main, unit, _, _, time, date = line.rstrip("\n").split("\t")
            if not func:
                continue
            si, exponent = UNITS[unit]
            text = main.strip()
            if text in ("OL.", "OL", "O.L", ".OL"):
                value, state, decimals = None, "overload", 0
            else:
                try:
                    d = Decimal(text)
                except Exception:
                    value, state, decimals = None, "none", 0
                else:
                    value = float(d.scaleb(exponent))
                    state = "value"
                    decimals = max(0, -d.as_tuple().exponent - exponent)
            stamp = datetime.datetime.strptime(date + " " + time, "%m/%d/%Y %I:%M:%S %p")
            out.append({"index": index, "kind": (func, si), "value": value, "state": state,
                        "decimals": decimals, "t": stamp})
    return out


def outside(r, limits):
    low, high = limits.get(r["kind"][1], [None, None])
    if r["state"] == "overload":
        return high is not None
    if r["state"] != "value":
        return False
    return (low is not None and r["value"] < low) or (high is not None and r["value"] > high)


def main():
    rs = readings(sys.argv[1])
    interval = int(sys.argv[3])
    limits = json.loads(sys.argv[4])
    kinds = []
    for r in rs:
        if r["kind"] not in kinds:
            kinds.append(r["kind"])
    epoch = datetime.datetime(1899, 12, 30)

    def start(t):
        s = int((t - epoch).total_seconds())
        return epoch + datetime.timedelta(seconds=s - s % interval)

    rows = {}

    def row(t, kind):
        return rows.setdefault((start(t), kinds.index(kind)), {
            "n": 0, "ovl": 0, "values": [], "dec": 0, "out": 0, "q": 0.0})

    for i, r in enumerate(rs):
        g = row(r["t"], r["kind"])
        g["n"] += 1
        if r["state"] == "overload":
            g["ovl"] += 1
        elif r["state"] == "value":
            g["values"].append(r["value"])
            g["dec"] = max(g["dec"], r["decimals"])
        if i + 1 == len(rs):
            break
        n = rs[i + 1]
        span = int((n["t"] - r["t"]).total_seconds())
        if n["index"] != r["index"] + 1 or n["kind"] != r["kind"] or not 0 <= span <= BRIDGE:
            continue
        charge = r["kind"] == ("DC", "A") and r["state"] == n["state"] == "value"
        for s in range(span):
            t = r["t"] + datetime.timedelta(seconds=s)
            if outside(r, limits) or charge:
                g2 = row(t, r["kind"])
                g2["out"] += outside(r, limits)
                if charge:
                    g2["q"] += r["value"] + (n["value"] - r["value"]) * (s + 0.5) / span

    with open(sys.argv[2], newline="", encoding="utf-8") as f:
        table = list(csv.reader(f))
    header, body = table[0], table[1:]
    problems = []
    if len(set(header)) != len(header):
        problems.append("headers repeat: %s" % header)
    col = {name: i for i, name in enumerate(header)}
    expected = sorted(rows.items())
    if len(body) != len(expected):
        problems.append("%d rows, expected %d" % (len(body), len(expected)))

    def close(text, want, decimals):
        if want is None:
            return text == ""
        return text != "" and abs(float(text) - want) <= 0.5 * 10 ** -decimals + 1e-9

    for line, ((begin, k), g) in zip(body, expected):
        func, unit = kinds[k]
        values = g["values"]
        checks = [
            (line[col["Start"]] == begin.isoformat(), "Start"),
            (line[col["Func"]] == func and line[col["Unit"]] == unit, "kind"),
            (int(line[col["Readings"]]) == g["n"], "Readings"),
            (int(line[col["Overloads"]]) == g["ovl"], "Overloads"),
            (close(line[col["Min"]], min(values) if values else None, g["dec"]), "Min"),
            (close(line[col["Mean"]], sum(values) / len(values) if values else None, g["dec"]),
             "Mean"),
            (close(line[col["Max"]], max(values) if values else None, g["dec"]), "Max"),
            (close(line[col["Outside limits (s)"]], g["out"], 3), "Outside"),
        ]
        if (func, unit) == ("DC", "A"):
            checks.append((close(line[col["Charge (Ah)"]], g["q"] / 3600, 6), "Charge (Ah)"))
            checks.append((close(line[col["Charge (mAh)"]], g["q"] / 3.6, 3), "Charge (mAh)"))
        else:
            checks.append((line[col["Charge (Ah)"]] == line[col["Charge (mAh)"]] == "", "Charge"))
        for ok, what in checks:
            if not ok:
                problems.append("%s %s: %s differs: %s (expected %s)"
                                % (begin.isoformat(), func + " " + unit, what, line, g))
    for p in problems[:20]:
        print(p)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
