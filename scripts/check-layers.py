#!/usr/bin/env python3
"""Checks that includes run one way: platform, foundation, engine, ui, app, each folder
including only from its own layer and the layers below it. Prints each include that
runs upward and exits 1 when there is one."""
import pathlib
import re
import sys

LAYERS = ["platform", "foundation", "engine", "ui", "app"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def layer_of(path):
    top = path.split("/", 1)[0]
    return LAYERS.index(top) if top in LAYERS else None


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    upward = []
    for top in LAYERS:
        for source in sorted((root / top).rglob("*")):
            if source.suffix not in (".h", ".cpp") or not source.is_file():
                continue
            relative = source.relative_to(root).as_posix()
            own = layer_of(relative)
            text = source.read_text(encoding="utf-8", errors="replace")
            for match in INCLUDE.finditer(text):
                target = layer_of(match.group(1))
                if target is not None and target > own:
                    line = text.count("\n", 0, match.start()) + 1
                    upward.append(f"{relative}:{line}: includes {match.group(1)}")
    for entry in upward:
        print(entry)
    if upward:
        print(f"{len(upward)} include(s) run upward ({' < '.join(LAYERS)})")
        return 1
    print("includes run one way: " + " < ".join(LAYERS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
