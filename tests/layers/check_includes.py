#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own, or of a layer beside it.

Layers, lowest first: platform; texts (what users read of its failures); regexport, serverlink,
zip, ibman; app; cli, gui. A file may include its own layer and the layers below. The operating
system's backend (platform/posix/) is the platform layer's own business.
"""
import pathlib
import re
import sys

RANK = {"platform": 0, "texts": 1, "regexport": 2, "serverlink": 2, "zip": 2, "ibman": 2, "app": 3, "cli": 4, "gui": 4, "gui_win32": 4}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def faults(source_root):
    for path in sorted(source_root.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        layer = path.relative_to(source_root).parts[0]
        if layer not in RANK:
            yield f"{path}: in no layer ({', '.join(RANK)})"
            continue
        for included in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            target = included.split("/")[0]
            if target not in RANK:
                continue  # a header of the same folder or of a library
            if target != layer and RANK[target] >= RANK[layer]:
                yield f"{path}: includes {included}, but the {target} layer stands above or beside {layer}"
            if included.startswith("platform/posix/") and layer != "platform":
                yield f"{path}: includes {included}, the platform layer's own backend"


def main():
    source_root = pathlib.Path(sys.argv[1])
    found = list(faults(source_root))
    for fault in found:
        print(fault)
    if not found:
        print(f"every include under {source_root} keeps to its layer")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
