#!/usr/bin/env python3
"""Checks that includes run one way: platform, foundation, engine, ui, app, each folder
including only from its own layer and the layers below it; inside the engine, each room
only from the rooms below it. Qt headers belong to platform/: a file of another layer may
include one only when docs/architecture.md names it, with its reason, under "Qt outside
platform/". The conductor's class is its own room's: every other file, tests and benchmarks
too, holds it by its faces (engine/conductor/face_*.h, made by conductor_factory.h). Outside
engine/formats/, no code casts a book to one concrete format: it asks CFormatBase for a
capability instead. Prints each line that breaks a rule and exits 1 when there is one."""
import pathlib
import re
import sys

LAYERS = ["platform", "foundation", "engine", "ui", "app"]
# The engine's rooms and the rooms each may include besides itself. The media players stand
# apart: only the conductor, which plays a book, uses them.
ENGINE_ROOMS = {
    "synch": set(),
    "view": {"synch"},
    "formats": {"synch", "view"},
    "media": set(),
    "conductor": {"synch", "view", "formats", "media"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
QT_INCLUDE = re.compile(r"^\s*#\s*include\s*<(Q[A-Za-z]+|Qt[A-Za-z]*/[^>]+|q[a-z]+\.h)>", re.MULTILINE)
QT_SECTION = "## Qt outside platform/"
CONDUCTOR_CLASS = "engine/conductor/conductor.h"
CONDUCTOR_ROOM = "engine/conductor/"
# Every folder with sources that could reach the conductor.
SOURCE_TOPS = LAYERS + ["tests", "bench", "tools"]
QT_ENTRY = re.compile(r"^\|\s*`([^`]+)`\s*\|\s*\S", re.MULTILINE)
FORMAT_CAST = re.compile(r"dynamic_cast\s*<\s*(?:const\s+)?(CFormat(?!Base\b|Owner\b)\w+)")
# Where code may cast to a concrete format: the formats and their own tests.
FORMAT_CAST_HOMES = ("engine/formats/", "tests/engine/formats/")


def layer_of(path):
    top = path.split("/", 1)[0]
    return LAYERS.index(top) if top in LAYERS else None


def engine_room_of(path):
    parts = path.split("/")
    return parts[1] if len(parts) > 2 and parts[0] == "engine" else None


def qt_allowed(root):
    """The files docs/architecture.md lets include Qt, each in a table row with its reason."""
    doc = root / "docs" / "architecture.md"
    text = doc.read_text(encoding="utf-8") if doc.is_file() else ""
    start = text.find(QT_SECTION)
    if start < 0:
        return set()
    end = text.find("\n## ", start + len(QT_SECTION))
    return set(QT_ENTRY.findall(text[start : end if end >= 0 else len(text)]))


def line_of(text, match):
    return text.count("\n", 0, match.start()) + 1


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    allowed_qt = qt_allowed(root)
    broken = []
    qt_users = set()
    for top in LAYERS:
        for source in sorted((root / top).rglob("*")):
            if source.suffix not in (".h", ".cpp") or not source.is_file():
                continue
            relative = source.relative_to(root).as_posix()
            own = layer_of(relative)
            room = engine_room_of(relative)
            text = source.read_text(encoding="utf-8", errors="replace")
            for match in INCLUDE.finditer(text):
                included = match.group(1)
                target = layer_of(included)
                if target is not None and target > own:
                    broken.append(f"{relative}:{line_of(text, match)}: includes {included} (a higher layer)")
                    continue
                target_room = engine_room_of(included)
                if room in ENGINE_ROOMS and target_room and target_room != room:
                    if target_room not in ENGINE_ROOMS[room]:
                        broken.append(f"{relative}:{line_of(text, match)}: includes {included} (engine/{room} may not)")
            if top == "platform":
                continue
            for match in QT_INCLUDE.finditer(text):
                qt_users.add(relative)
                if relative not in allowed_qt:
                    broken.append(
                        f"{relative}:{line_of(text, match)}: includes <{match.group(1)}> "
                        f"(Qt belongs to platform/; see \"{QT_SECTION[3:]}\" in docs/architecture.md)"
                    )
    for top in SOURCE_TOPS:
        for source in sorted((root / top).rglob("*")):
            relative = source.relative_to(root).as_posix()
            if source.suffix not in (".h", ".cpp") or not source.is_file():
                continue
            text = source.read_text(encoding="utf-8", errors="replace")
            if not relative.startswith(CONDUCTOR_ROOM):
                for match in INCLUDE.finditer(text):
                    if match.group(1) == CONDUCTOR_CLASS:
                        broken.append(
                            f"{relative}:{line_of(text, match)}: includes {CONDUCTOR_CLASS} "
                            "(hold the conductor by its faces: engine/conductor/conductor_factory.h)"
                        )
            if not relative.startswith(FORMAT_CAST_HOMES):
                for match in FORMAT_CAST.finditer(text):
                    broken.append(
                        f"{relative}:{line_of(text, match)}: casts to {match.group(1)} "
                        "(ask CFormatBase for a capability; engine/formats/README.md)"
                    )
    for entry in broken:
        print(entry)
    for stale in sorted(allowed_qt - qt_users):
        print(f"note: {stale} no longer includes Qt; its row in docs/architecture.md can go")
    if broken:
        print(f"{len(broken)} line(s) break the layering ({' < '.join(LAYERS)}) or cast to a concrete format")
        return 1
    print("includes run one way: " + " < ".join(LAYERS) + "; in the engine: synch < view < formats < conductor"
          "; the conductor's class only inside engine/conductor")
    return 0


if __name__ == "__main__":
    sys.exit(main())
