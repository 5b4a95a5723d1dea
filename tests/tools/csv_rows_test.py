#!/usr/bin/env python3
"""The three picture tools print one CSV style: a header row that begins frame, name, time_ms, then one
row per frame with as many fields, file names quoted so that a CSV reader gets them back whole. And
zevoran_silent --each answers every picture of a folder as it answers that picture alone.
Usage: csv_rows_test.py TOOLS_DIR PICTURE FACES_DIR (FACES_DIR: face photos, or fetched:PATH in the fetched
test data, $ZEV_FETCHED_DATA or tests/data/fetched; the --each part is skipped when it does not exist)."""
import csv
import io
import os
import shutil
import subprocess
import sys
import tempfile

NAMES = ['a, "quoted" name.jpg', " blank at the ends .jpg", "plain.jpg"]


def rows_of(tool, args):
    proc = subprocess.run([tool] + args, capture_output=True, text=True)
    if proc.returncode != 0:
        raise AssertionError("%s %s: exit %d: %s" % (tool, " ".join(args), proc.returncode, proc.stderr[-400:]))
    return list(csv.reader(io.StringIO(proc.stdout)))


def check_style(tools, picture, work):
    faults = []
    folder = os.path.join(work, "pictures")
    os.makedirs(folder)
    for name in NAMES:
        shutil.copy(picture, os.path.join(folder, name))
    for tool in ("zevoran_silent", "zevoran_action", "zevoran_idcard"):
        rows = rows_of(os.path.join(tools, tool), [folder, "--out", os.path.join(work, tool)])
        header, frames = rows[0], rows[1:]
        if header[:3] != ["frame", "name", "time_ms"] or "code" not in header:
            faults.append("%s: header %s" % (tool, header))
        if sorted(r[1] for r in frames) != sorted(NAMES) or any(len(r) != len(header) for r in frames):
            faults.append("%s: rows %s" % (tool, frames))
        if [r[0] for r in frames] != [str(i) for i in range(len(NAMES))]:
            faults.append("%s: frames not numbered from 0: %s" % (tool, [r[0] for r in frames]))
    return faults


def check_each(tools, faces, work):
    """With --each, every picture's row (but its place and time) is the row it gets alone."""
    silent = os.path.join(tools, "zevoran_silent")
    together = rows_of(silent, [faces, "--each", "--out", os.path.join(work, "each")])
    faults = []
    for row in together[1:]:
        alone = rows_of(silent, [os.path.join(faces, row[1]), "--out", os.path.join(work, "alone")])[1]
        if row[3:] != alone[3:]:
            faults.append("--each: %s answers %s in the folder and %s alone" % (row[1], row[3:], alone[3:]))
    return faults, len(together) - 1


def main():
    tools, picture, faces = sys.argv[1:4]
    if faces.startswith("fetched:"):
        root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "fetched")
        faces = os.path.join(os.environ.get("ZEV_FETCHED_DATA") or root, faces[len("fetched:"):])
    with tempfile.TemporaryDirectory() as work:
        faults = check_style(tools, picture, work)
        if os.path.isdir(faces):
            more, count = check_each(tools, faces, work)
            faults += more
            print("--each: %d pictures answered as alone" % count)
        else:
            print("no %s: --each not checked" % faces)
    for fault in faults:
        print("FAIL " + fault)
    if faults:
        sys.exit(1)
    print("one CSV style in the three tools")


if __name__ == "__main__":
    main()
