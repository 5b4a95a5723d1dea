#!/usr/bin/env python3
"""Fails when the quoted includes of the given source folders form a circle.

A file and its header count as one unit (a.cpp and a.h are "a"), so a circle is also two units
whose implementations reach each other through their headers. Usage: include_cycles.py ROOT DIR...
where each DIR (relative to ROOT) is also an include base, as in the build.
"""
import os
import re
import sys


def units(root, folders):
    files = set()
    for folder in folders:
        for here, _, names in os.walk(os.path.join(root, folder)):
            files.update(os.path.normpath(os.path.join(here, n)) for n in names if n.endswith((".h", ".cpp")))
    bases = [os.path.join(root, f) for f in folders]
    graph = {}
    for path in sorted(files):
        unit = os.path.splitext(path)[0]
        edges = graph.setdefault(unit, set())
        with open(path, encoding="utf-8") as source:
            for name in re.findall(r'^\s*#\s*include\s+"([^"]+)"', source.read(), re.M):
                for base in [os.path.dirname(path)] + bases:
                    target = os.path.normpath(os.path.join(base, name))
                    if target in files:
                        if os.path.splitext(target)[0] != unit:
                            edges.add(os.path.splitext(target)[0])
                        break
    return graph


def circles(graph):
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(start):
        # Tarjan's strongly connected components, iteratively.
        work = [(start, iter(sorted(graph.get(start, ()))))]
        index[start] = low[start] = len(index)
        stack.append(start)
        on_stack.add(start)
        while work:
            node, edges = work[-1]
            step = next(edges, None)
            if step is not None:
                if step not in index:
                    index[step] = low[step] = len(index)
                    stack.append(step)
                    on_stack.add(step)
                    work.append((step, iter(sorted(graph.get(step, ())))))
                elif step in on_stack:
                    low[node] = min(low[node], index[step])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))

    for unit in sorted(graph):
        if unit not in index:
            visit(unit)
    return found


def main():
    root, folders = sys.argv[1], sys.argv[2:]
    graph = units(root, folders)
    found = circles(graph)
    for component in found:
        print("include circle: " + " <-> ".join(os.path.relpath(u, root) for u in component))
    print(f"{len(graph)} units, {len(found)} include circles")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
