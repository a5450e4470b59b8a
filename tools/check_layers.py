#!/usr/bin/env python3
# Checks the include graph of src/: each folder may include only its own headers and those of the
# folders below it. The libraries enforce the same order at link time (each links only the layers
# below it); this check also catches a header-only include that no link would notice.
#
#   platform <- foundation <- volume <- storage <- engine <- plugin
#                        \<- sql <----------------/
#
# Usage: tools/check_layers.py   (exits 1 and lists every include out of place)
import pathlib
import re
import sys

ALLOWED = {
    "platform": {"platform"},
    "foundation": {"platform", "foundation"},
    "volume": {"platform", "foundation", "volume"},
    "storage": {"platform", "foundation", "volume", "storage"},
    "sql": {"foundation", "sql"},
    "engine": {"platform", "foundation", "volume", "storage", "sql", "engine"},
    # vantor/ is the public header of the plug-in's binary interface (include/).
    "plugin": {"platform", "foundation", "volume", "storage", "sql", "engine", "plugin", "vantor"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')


def main():
    src = pathlib.Path(__file__).resolve().parent.parent / "src"
    faults = []
    for folder in sorted(p for p in src.iterdir() if p.is_dir()):
        allowed = ALLOWED.get(folder.name)
        if allowed is None:
            faults.append(f"{folder.name}/: a folder the layer rule does not know")
            continue
        for path in sorted(folder.rglob("*")):
            if path.suffix not in {".h", ".cpp", ".inc"}:
                continue
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                match = INCLUDE.match(line)
                if match and match.group(1) not in allowed:
                    faults.append(f"{path.relative_to(src)}:{number}: includes {match.group(1)}/")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
