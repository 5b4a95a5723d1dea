#!/usr/bin/env python3
"""Fails when an engine file includes a folder above its own, or its files include each other in a circle.

The engine's folders stand in layers, lowest first: core, networks, tracker, roads, interface, and
over them the testing library's probes (testing/, never shipped). A file may include its own
folder's files and those of the folders before it, naming the folder ("core/frame_view.h",
"roads/action/action_road.h"); the public header folder (include/) is open to all and named bare.
A file and its header count as one unit for the circle check (include_cycles.py).
Usage: include_arrows.py ENGINE_DIR, the folder that holds the layers.
"""
import os
import re
import sys

sys.dont_write_bytecode = True  # no cache beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sdk"))
from include_cycles import circles  # noqa: E402

LAYERS = ["core", "networks", "tracker", "roads", "interface", "testing"]
PUBLIC = "include"


def sources(engine):
    for here, _, names in os.walk(engine):
        for name in sorted(names):
            if name.endswith((".h", ".cpp")):
                yield os.path.relpath(os.path.join(here, name), engine)


def layer_of(path):
    top = path.split(os.sep)[0]
    return LAYERS.index(top) if top in LAYERS else None


def main():
    engine = sys.argv[1]
    files = set(sources(engine))
    public = {os.path.basename(f) for f in files if f.startswith(PUBLIC + os.sep)}
    faults = []
    graph = {}
    for path in sorted(files):
        unit = os.path.splitext(path)[0]
        edges = graph.setdefault(unit, set())
        with open(os.path.join(engine, path), encoding="utf-8") as source:
            includes = re.findall(r'^\s*#\s*include\s+"([^"]+)"', source.read(), re.M)
        for name in includes:
            if name in public:
                continue
            if name not in files:
                faults.append("%s includes %s, which is no engine file named by its folder" % (path, name))
                continue
            if os.path.splitext(name)[0] != unit:
                edges.add(os.path.splitext(name)[0])
            mine, theirs = layer_of(path), layer_of(name)
            if mine is None or theirs is None or theirs > mine:
                faults.append("%s includes %s, which is above %s" % (path, name, path.split(os.sep)[0]))
    for component in circles(graph):
        faults.append("include circle: " + " <-> ".join(component))
    for fault in faults:
        print(fault)
    print("%d files, %d faults" % (len(files), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
