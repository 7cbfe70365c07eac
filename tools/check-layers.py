#!/usr/bin/env python3
"""Checks the dependency rule of the source tree (docs/architecture.md).

Each folder under src/ is one library (the window program's entry, src/ui/program/, is its own
program beside the window library). For every file of a library, each include that names another
library's folder ("disk/uDiskManager.h") must

  1. run down the layer order: a library may include only libraries below it, and
  2. name a library that its CMake target links directly (target_link_libraries in the folder's
     CMakeLists.txt), so that no library builds only because a library above it happens to link
     what it uses.

And every library a target links must be included by it somewhere: a link nothing uses is a
dependency the code does not have. Prints one line per finding and exits 1 when there is any,
0 otherwise. Run from anywhere: python3 tools/check-layers.py
"""
import os
import re
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(TOP, "src")

# The layer order, lowest first; libraries on one line share a level and never include each
# other. Keep it the same as the table in docs/architecture.md.
LAYERS = [
    ["platform"],
    ["fs"],
    ["app"],
    ["tooling"],
    ["disk"],
    ["bootmedia"],
    ["imaging"],
    ["localboot"],
    ["engine"],
    ["startup"],
    ["cli", "ui"],
    ["ui/program"],
]
LEVEL = {unit: level for level, units in enumerate(LAYERS) for unit in units}

# The CMake target of each unit, and the unit each project library target stands for.
TARGETS = {
    "platform": "vk_platform", "fs": "vk_fs", "app": "vk_app", "tooling": "vk_tooling",
    "disk": "vk_disk", "bootmedia": "vk_bootmedia", "imaging": "vk_imaging",
    "localboot": "vk_localboot",
    "engine": "vk_engine", "startup": "vk_startup", "cli": "velkaro", "ui": "vk_ui",
    "ui/program": "Velkaro",
}
UNIT_OF_TARGET = {target: unit for unit, target in TARGETS.items() if target.startswith("vk_")}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
LINK = re.compile(r"target_link_libraries\(\s*([A-Za-z0-9_]+)\s+([^)]*)\)", re.S)


def unit_of(path):
    """The unit a source file belongs to: the first folder below src/, or ui/program."""
    rel = os.path.relpath(path, SRC).replace(os.sep, "/")
    if rel.startswith("ui/program/"):
        return "ui/program"
    return rel.split("/", 1)[0]


def links():
    """Unit -> the units its target links directly, read from the folders' CMakeLists.txt."""
    result = {unit: set() for unit in TARGETS}
    target_unit = {target: unit for unit, target in TARGETS.items()}
    for folder in sorted(os.listdir(SRC)):
        cmake = os.path.join(SRC, folder, "CMakeLists.txt")
        if not os.path.isfile(cmake):
            continue
        with open(cmake, encoding="utf-8") as f:
            text = re.sub(r"#[^\n]*", "", f.read())
        for target, items in LINK.findall(text):
            if target not in target_unit:
                continue
            for item in items.split():
                if item in UNIT_OF_TARGET:
                    result[target_unit[target]].add(UNIT_OF_TARGET[item])
    return result


def includes():
    """Unit -> {included unit: the first file and line that includes it}."""
    found = {unit: {} for unit in TARGETS}
    for root, _, files in os.walk(SRC):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(root, name)
            unit = unit_of(path)
            if unit not in found:
                continue
            with open(path, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    # A first folder that is no library is a path inside the file's own
                    # folder ("internal/...", "win32/...").
                    first = target.split("/", 1)[0]
                    if first not in TARGETS or first == unit:
                        continue
                    where = "%s:%d" % (os.path.relpath(path, TOP), number)
                    found[unit].setdefault(first, where)
    return found


def main():
    linked = links()
    used = includes()
    findings = []
    for unit in TARGETS:
        for other, where in sorted(used[unit].items()):
            if LEVEL[other] >= LEVEL[unit]:
                findings.append("%s: %s includes %s, which is not below it in the layer order"
                                % (where, unit, other))
            elif other not in linked[unit]:
                findings.append("%s: %s includes %s but %s does not link %s"
                                % (where, unit, other, TARGETS[unit], TARGETS[other]))
        for other in sorted(linked[unit] - set(used[unit])):
            findings.append("src/%s/CMakeLists.txt: %s links %s, which nothing in %s includes"
                            % (unit.split("/")[0], TARGETS[unit], TARGETS[other], unit))
    for line in findings:
        print(line)
    if findings:
        print("check-layers: %d finding(s); the rule is in docs/architecture.md" % len(findings))
        return 1
    print("check-layers: every include runs down the layer order to a linked library")
    return 0


if __name__ == "__main__":
    sys.exit(main())
