#!/usr/bin/env python3
"""Fails when a source folder includes a layer it may not use.

Every `#include "dir/File.h"` below src/ is checked against the table below: a folder may
include its own headers and those of the layers listed for it, nothing else.  A front's folder
(platform/ui/<front>) is its own: only the choice of the front (platform/ui) names one, and a
front uses no other front.  The toolkit and library headers (<FL/...>, <X11/...>, <curl/...>,
<openssl/...>) belong to the one folder that wraps each, the logic includes no POSIX header
outside a posix/ folder, and the engine no POSIX, Windows or file-system header.  Layers (see
ARCHITECTURE.md):

  engine    src/unzip                     the archive engine
  platform  src/platform/<service>/...    interfaces and their implementations
  logic     src/common, src/update,       the jobs and the window logic
            src/schedule, src/app
  entry     src/tools, src/app/vantor.cpp the programs

Usage: .ci/check-layers.py [repo root]   (prints the folder graph with --graph)
"""
import collections
import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 and not sys.argv[1].startswith("-")
                    else pathlib.Path(__file__).resolve().parent.parent)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

# Folder (prefix of a path below src/) -> prefixes it may include.  The longest matching
# prefix of a file's folder decides.  "platform/" means every platform service.
ALLOWED = {
    # The engine builds on the file seam of the platform only.
    "unzip": ["unzip", "platform/sys"],
    # Services use each other; none of them uses the engine or the logic.
    "platform": ["platform"],
    # The logic: common at the bottom, then update, schedule, and app on top.
    "common": ["common", "platform"],
    "update": ["update", "common", "platform"],
    "schedule": ["schedule", "update", "common", "platform"],
    "app": ["app", "schedule", "update", "common", "platform", "unzip"],
    # Programs beside vantor (vzextract, vzsign) use what they drive.
    "tools": ["tools", "unzip", "platform", "common", "update"],
}

# The fronts (platform/ui/Ui.h), one per folder below platform/ui: each renders the message
# boxes and the program's windows.  Where a front is chosen: ChooseFront in platform/ui/Ui.cpp.
FRONT_CHOOSER = "platform/ui"
FRONTS = tuple(sorted(f"{FRONT_CHOOSER}/{d.name}" for d in (ROOT / "src" / FRONT_CHOOSER).iterdir()
                      if d.is_dir()))

# Header folders of toolkits and libraries -> the folder (prefix below src/) that wraps them.
WRAPPED = {
    "FL": "platform/ui/fltk",
    "X11": "platform/ui/fltk",
    "curl": "platform/http",
    "openssl": "platform/crypto",
}
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s+<([^>/]+)/[^>]*>', re.M)

# The logic stays portable: POSIX headers belong to the platform's posix/ folders.
LOGIC = ("app", "common", "update", "schedule")
POSIX_INCLUDE = re.compile(
    r'^\s*#\s*include\s+<((?:unistd|fcntl|dirent|pwd|grp|spawn|poll|termios|dlfcn|pthread|'
    r'syslog|netdb)\.h|(?:sys|netinet|arpa)/[^>]+)>',
    re.M)

# The engine makes no file call of its own: files, paths and their times go through
# platform/sys, so it includes neither POSIX headers nor these.
ENGINE = "unzip"
ENGINE_FILE_INCLUDE = re.compile(
    r'^\s*#\s*include\s+<(filesystem|fstream|windows\.h|io\.h|direct\.h)>', re.M)

# Edges still to be removed (layer of the including folder, layer of the included header).
TEMPORARY: set = set()


def folder_of(path: pathlib.Path) -> str:
    return path.parent.relative_to(ROOT / "src").as_posix()


def rule_for(folder: str):
    best = None
    for prefix in ALLOWED:
        if folder == prefix or folder.startswith(prefix + "/"):
            if best is None or len(prefix) > len(best):
                best = prefix
    return best


def allowed(folder: str, target: str) -> bool:
    rule = rule_for(folder)
    if rule is None:
        return False
    for prefix in ALLOWED[rule]:
        if target == prefix or target.startswith(prefix + "/"):
            return True
    return False


def front_of(folder: str):
    for front in FRONTS:
        if folder == front or folder.startswith(front + "/"):
            return front
    return None


def under(folder: str, prefix: str) -> bool:
    return folder == prefix or folder.startswith(prefix + "/")


def top(folder: str) -> str:
    """The layer part of a folder: "unzip", or "platform/<service>"."""
    parts = folder.split("/")
    return "/".join(parts[:2]) if parts[0] == "platform" else parts[0]


def main() -> int:
    graph = collections.Counter()
    faults = []
    for path in sorted((ROOT / "src").rglob("*")):
        if path.suffix not in (".cpp", ".h"):
            continue
        folder = folder_of(path)
        text = path.read_text(errors="replace")
        for lib in SYSTEM_INCLUDE.findall(text):
            home = WRAPPED.get(lib)
            if home is not None and not under(folder, home):
                faults.append(f"{path.relative_to(ROOT)}: includes <{lib}/...> (only {home} may)")
        relative = path.relative_to(ROOT).as_posix()
        if any(under(folder, layer) for layer in LOGIC) and "posix" not in folder.split("/"):
            for header in POSIX_INCLUDE.findall(text):
                faults.append(f"{relative}: includes <{header}> (the logic uses the platform "
                              f"layer, not POSIX)")
        if under(folder, ENGINE):
            for header in POSIX_INCLUDE.findall(text) + ENGINE_FILE_INCLUDE.findall(text):
                faults.append(f"{relative}: includes <{header}> (the engine reaches files "
                              f"through platform/sys)")
        for inc in INCLUDE.findall(text):
            if "/" not in inc:
                continue
            target = inc.rsplit("/", 1)[0]
            if target == folder:
                continue
            graph[(folder, target)] += 1
            front = front_of(target)
            if front is not None and front_of(folder) != front and folder != FRONT_CHOOSER:
                faults.append(f"{path.relative_to(ROOT)}: includes {inc} (only {FRONT_CHOOSER} "
                              f"chooses a front; {folder} may not name {front})")
                continue
            if allowed(folder, target):
                continue
            if (top(folder), top(target)) in TEMPORARY:
                continue
            faults.append(f"{path.relative_to(ROOT)}: includes {inc} ({folder} may not use {target})")
    if "--graph" in sys.argv:
        for (a, b), n in sorted(graph.items()):
            print(f"{n:4} {a} -> {b}")
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"layer check: {len(faults)} include(s) against the layers (see ARCHITECTURE.md)",
              file=sys.stderr)
        return 1
    print("layer check: every include follows the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
