#!/usr/bin/env python3
"""Fails when a program under tools/ includes a header that is not its own or the kit's public one.

The tools use the kit the way an app does: the public headers, the testing library's hooks header,
their own headers under tools/ and the test host's under tests/harness/ (the demo runs the kit in
it). Any other quoted include (an engine or SDK header) is a reach into the kit's internals.
Usage: tool_includes.py ROOT (ROOT holds tools/ and tests/harness/).
"""
import os
import re
import sys

PUBLIC = {"zevoran_facedet_interface.h", "zevoran_sdk_settings.h", "zev_testing.h"}
SKIPPED = {"models"}  # not C++ programs


def headers_under(folder):
    found = set()
    for here, dirs, names in os.walk(folder):
        dirs[:] = [d for d in dirs if d not in SKIPPED]
        found.update(n for n in names if n.endswith(".h"))
    return found


def main():
    root = sys.argv[1]
    tools = os.path.join(root, "tools")
    allowed = PUBLIC | headers_under(tools) | headers_under(os.path.join(root, "tests", "harness"))
    faults = 0
    for here, dirs, names in os.walk(tools):
        dirs[:] = [d for d in dirs if d not in SKIPPED]
        for name in sorted(n for n in names if n.endswith((".h", ".cpp"))):
            path = os.path.join(here, name)
            with open(path, encoding="utf-8") as source:
                for header in re.findall(r'^\s*#\s*include\s+"([^"]+)"', source.read(), re.M):
                    if os.path.basename(header) not in allowed or "/" in header:
                        print("%s includes %s, which is not a public header" % (os.path.relpath(path, root), header))
                        faults += 1
    if faults:
        sys.exit(1)
    print("tools include only public headers and their own")


if __name__ == "__main__":
    main()
