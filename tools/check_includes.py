#!/usr/bin/env python3
"""Holds the one-way order of the source folders: a file may include its own folder and the
folders above it in LAYERS, never one below it or a sibling on the same rank.

    tools/check_includes.py               check every tracked C++ file, print each include that
                                          goes against the order and fail
    tools/check_includes.py --self-test   run the check over a small tree of its own with known
                                          faults, and fail unless it finds exactly those

A test file (tests/<folder>/...) and its fixtures rank with <folder>; tools/, bench/ and the
other folders outside the order may include anything of ours. A source folder that is not in
LAYERS fails the check until it is given its place, so a new library cannot slip in unordered.
"""
import os
import re
import subprocess
import sys
import tempfile

# Lowest first. Folders in one inner list share a rank and may not include each other.
# platform/* and rank/ stand outside the order: they include only their own folder.
LAYERS = [
    ["engine/system"],
    ["engine/data"],
    ["engine/maths"],
    ["engine/script"],
    ["engine/input", "engine/sound", "engine/storefront", "engine/lighting"],
    ["engine/render"],
    ["engine/scene"],
    ["engine/net"],
    ["engine/physics"],
    ["engine/dynamics"],
    ["menu"],
    ["rules/cards"],
    ["rules/duel"],
    ["ai"],
    ["game/gfx", "game/player", "game/content", "game/network", "game/online", "game/automation"],
    # A player's decks build on the player's records; the tutorial lessons on the rules and the
    # decks; the campaign on both (its tutorial matches start lessons).
    ["game/decks"],
    # The deck editor's card view draws the decks' card objects with the board's card faces.
    ["game/deckview"],
    ["game/tutorial"],
    ["game/campaign"],
    # The shell: the application object (CGame), its window, frame, configuration, cameras, sound
    # and loading, over every part below.
    ["game/shell"],
    # The front end's host and script objects, the duel's screen and the screenshot tool call the
    # shell's CGame; the shell reaches them only through interfaces it declares (IFrontEndFrame,
    # IMenuDuel) and through the factory the entry installs.
    ["game/frontend", "game/duelscreen", "game/screenshots"],
    # The program's entry (game/Main.cpp) puts the shell and the front end together.
    ["game"],
]
ISOLATED_PREFIXES = ["platform/"]  # each platform/<name> uses nothing of ours
ISOLATED = ["rank"]                # the hardware-ranking library links nothing of the system
# Top-level folders whose files take part; anything else (tools/, bench/, ...) may include anything.
ORDERED_ROOTS = {"engine", "menu", "rules", "ai", "game", "platform", "rank"}
SOURCE_SUFFIXES = (".cpp", ".h", ".hpp", ".inl", ".c", ".cc")

# Folders that reach scripts only through IStack and the binding templates: neither Lua's own
# headers nor its C functions appear in them (tests may use both).
LUA_BARRED = ["rules/cards", "rules/duel"]
LUA_HEADERS = {"lua.h", "lua.hpp", "lualib.h", "lauxlib.h", "luaconf.h"}
LUA_CALL = re.compile(r"\b(lua|luaL)_[a-z]+\s*\(")

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')

RANK = {folder: rank for rank, group in enumerate(LAYERS) for folder in group}


def layer_of(path):
    """The folder whose rank a repository path takes, "" for a path outside the order, or None
    for an ordered root folder that LAYERS does not place."""
    parts = path.split("/")
    if parts[0] == "tests":
        parts = parts[1:]
    if not parts or parts[0] not in ORDERED_ROOTS or len(parts) < 2:
        return ""
    for prefix in ISOLATED_PREFIXES:
        if "/".join(parts).startswith(prefix):
            return prefix + parts[1]
    if len(parts) >= 3 and "/".join(parts[:2]) in RANK:
        return "/".join(parts[:2])
    if len(parts) >= 3 and any(folder.startswith(parts[0] + "/") for folder in RANK):
        return None  # a sub-folder of a split folder (engine/, rules/, game/) that has no place
    if parts[0] in RANK or parts[0] in ISOLATED:
        return parts[0]
    return None


def allowed(source, target):
    if source == target or target == "":
        return True
    if source == "":
        return True
    if source in ISOLATED or any(source.startswith(p) for p in ISOLATED_PREFIXES):
        return False
    if target in ISOLATED or any(target.startswith(p) for p in ISOLATED_PREFIXES):
        # The engine calls the platform layers; the ranking library is loaded, never included.
        return target not in ISOLATED
    return RANK[target] < RANK[source]


def resolve(root, including, name):
    """The repository path an include names: beside the including file first, then from the
    root, then from tests/ (the fixtures' include folder). None for a system header."""
    here = os.path.dirname(including)
    for candidate in (os.path.join(here, name), name, os.path.join("tests", name)):
        candidate = os.path.normpath(candidate)
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    top = name.split("/")[0]
    return name if top in ORDERED_ROOTS else None


def check(root, files):
    """Every fault as (file, line number, included path, text)."""
    faults = []
    for path in files:
        if not path.endswith(SOURCE_SUFFIXES):
            continue
        source = layer_of(path)
        if source is None:
            faults.append((path, 0, "", "its folder has no place in the layout order (tools/check_includes.py)"))
            continue
        lua_barred = source in LUA_BARRED and not path.startswith("tests/")
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if lua_barred and (m and m.group(1) in LUA_HEADERS or not m and LUA_CALL.search(line.split("//")[0])):
                    faults.append((path, number, m.group(1) if m else "", f"{source} reaches Lua only through IStack"))
                    continue
                if not m:
                    continue
                target_path = resolve(root, path, m.group(1))
                if target_path is None:
                    continue
                target = layer_of(target_path)
                if target is None:
                    faults.append((path, number, m.group(1), "names a folder with no place in the layout order"))
                elif not allowed(source, target):
                    faults.append((path, number, m.group(1), f"{source} may not include {target}"))
    return faults


def tracked_files(root):
    # Tracked files and new ones not yet added; ignored ones (build folders) stay out.
    out = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard"], cwd=root, check=True, capture_output=True, text=True).stdout
    return [p for p in out.splitlines() if p]


def self_test():
    tree = {
        "engine/system/Base.h": "",
        "engine/data/File.h": '#include "engine/system/Base.h"\n#include <vector>\n',
        "engine/maths/Bad.cpp": '#include "rules/cards/Card.h"\n',                      # engine -> rules
        "engine/input/Keys.h": '#include "engine/sound/Voice.h"\n',                     # sideways
        "engine/sound/Voice.h": '#include "platform/audio/Out.h"\n',                    # engine -> platform: fine
        "engine/render/Odd/Deep.h": '#include "engine/data/File.h"\n',                  # deeper folder: fine
        "platform/audio/Out.h": '#include "engine/system/Base.h"\n',                    # platform uses ours
        "platform/video/Frame.h": '#include "platform/audio/Out.h"\n',                  # platform sideways
        "rules/cards/Card.h": '#include "rules/duel/Duel.h"\n  #  include <rules/duel/Duel.h>\n',  # two faults
        "rules/duel/Duel.h": '#include "rules/cards/Card.h"\n#include "Helper.h"\n',
        "rules/duel/Helper.h": "",
        "rules/oddity/Thing.h": "",                                                     # unplaced folder
        "rank/Rank.cpp": '#include "engine/system/Base.h"\n',                           # rank links nothing
        "game/Main.cpp": '#include "game/gfx/Board.h"\n#include "ai/Brain.h"\n#include "rank/Rank.h"\n',
        "game/gfx/Board.h": '#include "game/Shell.h"\n',                                # part -> shell
        "ai/Brain.h": '#include "rules/duel/Duel.h"\n#include "menu/Menu.h"\n',
        "menu/Menu.h": '#include "ai/Brain.h"\n',                                       # menu -> ai
        "tests/rules/cards/Card_test.cpp": '#include "rules/duel/DuelFixture.h"\n',     # test of cards -> duel
        "tests/rules/duel/DuelFixture.h": '#include "rules/cards/Card.h"\n',
        "rules/duel/Script.cpp": '#include <lua.hpp>\nint f(lua_State* L) { return lua_gettop(L); } // lua_pop(L)\n',
        "tests/rules/duel/Script_test.cpp": '#include <lua.hpp>\nint g(lua_State* L) { return lua_gettop(L); }\n',
        "tools/x/tool.cpp": '#include "game/Main.cpp"\n',                               # tools: anything
        "game/newpart/Part.h": "",                                                      # unplaced sub-folder
        "game/shell/Game.h": '#include "game/gfx/Board.h"\n#include "game/frontend/Host.h"\n',  # shell -> front end
        "game/frontend/Host.h": '#include "game/shell/Game.h"\n#include "game/duelscreen/View.h"\n',  # sideways
        "game/duelscreen/View.h": '#include "game/shell/Game.h"\n#include "menu/parts/Text.h"\n',
        "menu/parts/Text.h": '#include "menu/system/Lube.h"\n',                          # within menu: fine
        "menu/system/Lube.h": '#include "menu/parts/Text.h"\n',
        "tests/game/frontend/Host_test.cpp": '#include "tests/game/Driver.h"\n',         # test helper above
        "tests/game/Driver.h": '#include "game/frontend/Host.h"\n',
    }
    expected = {
        ("engine/maths/Bad.cpp", 1),
        ("engine/input/Keys.h", 1),
        ("platform/audio/Out.h", 1),
        ("platform/video/Frame.h", 1),
        ("rules/cards/Card.h", 1),
        ("rules/cards/Card.h", 2),
        ("rules/oddity/Thing.h", 0),
        ("rank/Rank.cpp", 1),
        ("game/Main.cpp", 3),
        ("game/gfx/Board.h", 1),
        ("menu/Menu.h", 1),
        ("tests/rules/cards/Card_test.cpp", 1),
        ("game/newpart/Part.h", 0),
        ("rules/duel/Script.cpp", 1),
        ("rules/duel/Script.cpp", 2),
        ("game/shell/Game.h", 2),
        ("game/frontend/Host.h", 2),
        ("tests/game/frontend/Host_test.cpp", 1),
    }
    with tempfile.TemporaryDirectory() as root:
        for path, text in tree.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        found = {(path, number) for path, number, _, _ in check(root, sorted(tree))}
    missed, extra = expected - found, found - expected
    for path, number in sorted(missed):
        print(f"check: self-test: the fault at {path}:{number} was not found", file=sys.stderr)
    for path, number in sorted(extra):
        print(f"check: self-test: {path}:{number} was reported but is allowed", file=sys.stderr)
    return not missed and not extra


def main():
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    if sys.argv[1:] == ["--self-test"]:
        if not self_test():
            return 1
        print("check: include-order self-test holds")
        return 0
    if sys.argv[1:]:
        print(__doc__, file=sys.stderr)
        return 2
    files = tracked_files(root)
    faults = check(root, files)
    for path, number, name, text in faults:
        where = f"{path}:{number}" if number else path
        include = f' includes "{name}":' if name else ":"
        print(f"check: {where}{include} {text}", file=sys.stderr)
    if faults:
        print("check: the folders' order is in tools/check_includes.py (lowest first)", file=sys.stderr)
        return 1
    print(f"check: includes follow the layout order ({sum(f.endswith(SOURCE_SUFFIXES) for f in files)} files)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
