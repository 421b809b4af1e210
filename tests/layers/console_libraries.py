#!/usr/bin/env python3
"""Fails when the console program, or the zip library it loads, links a desktop library (Qt,
GLib, ICU): the console modes must start without them."""
import re
import subprocess
import sys

DESKTOP = re.compile(r"libQt|libglib|libgobject|libgio|libgcab|libicu", re.IGNORECASE)

failed = False
for binary in sys.argv[1:]:
    libraries = subprocess.run(["ldd", binary], capture_output=True, text=True, check=True).stdout.splitlines()
    desktop = [line.strip() for line in libraries if DESKTOP.search(line)]
    print(f"{binary}: {len(libraries)} libraries, {len(desktop)} of the desktop's")
    for line in desktop:
        print(f"  {line}")
    failed = failed or bool(desktop)
sys.exit(1 if failed else 0)
