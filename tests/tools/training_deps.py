#!/usr/bin/env python3
"""Fails when the model tool imports a module that neither dependency script installs.

Every module that a program under training/ imports is either Python's own, one of the tool's
files, or a Debian package that tools/install-deps.sh (the test command's; what convert.py --check
needs) or tools/install-training-deps.sh installs. A new import therefore needs a line in PACKAGES
and in one of the scripts.
Usage: training_deps.py ROOT
"""
import ast
import os
import re
import sys

PACKAGES = {
    "numpy": "python3-numpy",
    "cv2": "python3-opencv",
    "onnx": "python3-onnx",
    "PIL": "python3-pil",
    "skimage": "python3-skimage",
    "torch": "python3-torch",
}
# What training/convert.py --check imports: the test command's script must bring it.
CHECK_NEEDS = ["numpy", "onnx"]


def imported(path):
    with open(path, encoding="utf-8") as source:
        tree = ast.parse(source.read(), path)
    for node in ast.walk(tree):
        if isinstance(node, ast.Import):
            yield from (alias.name.split(".")[0] for alias in node.names)
        elif isinstance(node, ast.ImportFrom) and node.level == 0 and node.module:
            yield node.module.split(".")[0]


def script_packages(path):
    with open(path, encoding="utf-8") as script:
        return set(re.findall(r"\bpython3-[a-z0-9-]+", script.read()))


def main():
    root = sys.argv[1]
    training = os.path.join(root, "training")
    sources, own = [], set()
    for here, dirs, names in os.walk(training):
        dirs[:] = [d for d in dirs if not d.startswith(".")]
        for name in names:
            if name.endswith(".py"):
                sources.append(os.path.join(here, name))
                own.add(name[:-3])
    test_deps = script_packages(os.path.join(root, "tools", "install-deps.sh"))
    all_deps = test_deps | script_packages(os.path.join(root, "tools", "install-training-deps.sh"))
    faults = []
    for path in sorted(sources):
        for module in sorted(set(imported(path))):
            if module in sys.stdlib_module_names or module in own:
                continue
            package = PACKAGES.get(module)
            if package is None or package not in all_deps:
                faults.append("%s imports %s, which no dependency script installs" % (os.path.relpath(path, root), module))
    faults += ["training/convert.py --check needs %s, which tools/install-deps.sh does not install" % PACKAGES[m]
               for m in CHECK_NEEDS if PACKAGES[m] not in test_deps]
    for fault in faults:
        print(fault)
    if faults:
        sys.exit(1)
    print("%d model tool programs import only what the dependency scripts install" % len(sources))


if __name__ == "__main__":
    main()
