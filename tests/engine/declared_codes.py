#!/usr/bin/env python3
"""Fails when the engine returns a code that its public header does not declare.

Every negative integer that the engine's sources return (a return statement, a value assigned to a
variable named code or result, an int constant) must be the value of a code declared in the
header's enums, so an app can name each result it gets. Positive results are the codes 0 to 2,
counts and lengths. The internal codes that never leave the engine are listed in INTERNAL with the
file that answers them. The header's table of what each function returns must name only declared
codes and every function the header declares.
Usage: declared_codes.py HEADER SOURCE_FOLDER...
"""
import os
import re
import sys

# value -> (file that keeps it inside the engine, what the caller gets instead)
INTERNAL = {
    -18: ("action_road.cpp", "a face outside the caller's region, answered as FACE_ERROR_NULL"),
}

UNARY_MINUS = r"(?:^|[(,?:=]|\breturn)\s*-\s*(\d+)\b(?![.\dxXfFeE])"
PLACES = [
    re.compile(r"\breturn\b([^;]*);"),
    re.compile(r"\b(?:code|result)\s*=([^;=][^;]*);"),
    re.compile(r"\bconstexpr\s+int\s+\w+\s*=([^;]*);"),
]


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def declared_codes(header_text):
    codes = {}
    for body in re.findall(r"\benum\s*\{(.*?)\}", strip_comments(header_text), re.S):
        for name, value in re.findall(r"\b((?:FACE|IDCARD)_[A-Z_]+)\s*=\s*(-?\d+)", body):
            if not name.startswith("FACE_STATUS_"):
                codes[name] = int(value)
    return codes


def returned_values(path):
    with open(path, encoding="utf-8") as source:
        text = strip_comments(source.read())
    for place in PLACES:
        for match in place.finditer(text):
            line = text.count("\n", 0, match.start()) + 1
            for number in re.findall(UNARY_MINUS, match.group(1)):
                yield line, -int(number)


def check_table(header_text, codes):
    """The table of results names declared codes only and every declared function."""
    table = re.search(r"What each function returns:(.*?)\*/", header_text, re.S)
    if not table:
        return ["the header has no table of what each function returns"]
    faults = []
    text = table.group(1)
    for name in sorted(set(re.findall(r"\b(?:FACE|IDCARD)_[A-Z_]+\b", text))):
        if name not in codes:
            faults.append("the table names %s, which is not a declared code" % name)
    for function in re.findall(r"ZEV_EXPORT\s+[\w\s*]+?\b(ZEVORAN_\w+)\s*\(", header_text):
        if not re.search(r"\b%s\b" % function, text):
            faults.append("the table does not say what %s returns" % function)
    return faults


def main():
    header, folders = sys.argv[1], sys.argv[2:]
    with open(header, encoding="utf-8") as h:
        header_text = h.read()
    codes = declared_codes(header_text)
    values = set(codes.values())
    faults = check_table(header_text, codes)
    for folder in folders:
        for here, dirs, names in os.walk(folder):
            dirs[:] = sorted(d for d in dirs if d != "models")
            for name in sorted(n for n in names if n.endswith((".cpp", ".h"))):
                path = os.path.join(here, name)
                for line, value in returned_values(path):
                    kept = INTERNAL.get(value)
                    if value in values or (kept and kept[0] == name):
                        continue
                    faults.append("%s:%d returns %d, which %s does not declare" %
                                  (name, line, value, os.path.basename(header)))
    for fault in faults:
        print(fault)
    if faults:
        print("%d faults" % len(faults))
        sys.exit(1)
    print("%d codes declared; every code the engine returns is one of them" % len(codes))


if __name__ == "__main__":
    main()
