#!/usr/bin/env python3
"""What scripts/format.sh --check asks of comments beyond clang-format's layout.

1. Every position of the host's tables in src/host/*.h carries the tags of the vocabulary that
   src/host/MachineInterface.h opens with: who calls it and on which thread, and, where a host,
   the kit or another machine calls into our code, whether it may block and whether it may
   allocate.
2. A comment that names a file or folder of the tree names one that exists.

Prints one line per fault (file:line: what) and exits 1 when there is any.
"""

import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# --- The tags --------------------------------------------------------------------------------

CALLERS = {"[host]", "[kit]", "[machines]", "[ours]"}
THREADS = {"[ui]", "[tick]", "[audio]", "[midi]", "[any]"}
BLOCKING = {"[may block]", "[no block]"}
ALLOCATION = {"[may alloc]", "[no alloc]"}
NEVER = "[never called]"
VOCABULARY = CALLERS | THREADS | BLOCKING | ALLOCATION | {NEVER}
# Our code runs under these callers; what it may do there is said too.
INTO_OURS = {"[host]", "[kit]", "[machines]"}

TAG = re.compile(r"\[[a-z][a-z ]*\]")


def tag_faults(path, lines):
    """The positions of one header: each `virtual` declaration takes the tags of its own trailing
    comment and of the comment block right above the run of declarations it stands in."""
    faults = []
    block = []  # the comment lines above the current run of declarations
    in_run = False  # the lines since the block are declarations of positions only
    open_declaration = False  # a declaration wrapped onto the next line
    for number, line in enumerate(lines, 1):
        stripped = line.strip()
        if open_declaration:
            open_declaration = not stripped.split("//", 1)[0].rstrip().endswith((";", "}"))
            continue
        if stripped.startswith("//"):
            if in_run:
                block, in_run = [], False
            block.append(stripped)
        elif stripped.startswith("virtual "):
            in_run = True
            open_declaration = not stripped.split("//", 1)[0].rstrip().endswith((";", "}"))
            trailing = stripped.split("//", 1)[1] if "//" in stripped else ""
            tags = TAG.findall(" ".join(block) + " " + trailing)
            faults += [f"{path}:{number}: {t} is not a tag of the vocabulary"
                       for t in tags if t not in VOCABULARY]
            faults += position_faults(path, number, set(tags))
        else:
            block, in_run = [], False
    return faults


def position_faults(path, number, tags):
    where = f"{path}:{number}: position"
    if NEVER in tags:
        return [] if tags == {NEVER} else [f"{where}: {NEVER} stands alone"]
    faults = []
    if not tags & CALLERS:
        faults.append(f"{where} without a caller tag ({' '.join(sorted(CALLERS))})")
    if not tags & THREADS:
        faults.append(f"{where} without a thread tag ({' '.join(sorted(THREADS))})")
    if tags & INTO_OURS:
        if len(tags & BLOCKING) != 1:
            faults.append(f"{where} called into our code needs one of {' '.join(sorted(BLOCKING))}")
        if len(tags & ALLOCATION) != 1:
            faults.append(f"{where} called into our code needs one of {' '.join(sorted(ALLOCATION))}")
    return faults


# --- The paths -------------------------------------------------------------------------------

# Files whose comments are read: C++, CMake, shell and Python.
SOURCES = ("*.cpp", "*.h", "*.c", "*.in", "*.rc", "*.sh", "*.py", "*.cmake", "CMakeLists.txt",
           ".ci/run")
# What a name ends in to be taken for a file of ours. Build outputs (.dll, .so, .exe, .zip), the
# guide's outputs (.html, .txt) and the songs' files (.json, .wav, .mid) are named freely.
FILE_ENDINGS = (".cpp", ".h", ".c", ".sh", ".py", ".cmake", ".rc", ".def", ".in")
CANDIDATE = re.compile(r"[A-Za-z0-9_.+/{},*-]*[A-Za-z0-9_/}*]")

# Stale names in comments that are being rewritten on their own branch, which mends them: empty
# this list once that lands (the check says when an entry finds nothing to excuse any more).
EXEMPT = {
    "tools/khost/validate/world/Ops.h": {"ValidateWorld.h"},
    "tools/khost/validate/world/Reentry.h": {"ValidateTargets.h"},
    "tools/khost/validate/world/World.h": {"ValidateTargets.h"},
}


def tracked():
    out = subprocess.run(["git", "ls-files"], cwd=ROOT, check=True, capture_output=True,
                         text=True).stdout
    return out.split("\n")[:-1] if out else []


def comments(path, text):
    """(line number, comment text) of each comment of a file."""
    cpp = path.endswith((".cpp", ".h", ".c", ".rc")) or path.endswith((".cpp.in", ".h.in"))
    result = []
    if cpp:
        in_block = False
        for number, line in enumerate(text.split("\n"), 1):
            if in_block:
                end = line.find("*/")
                result.append((number, line if end < 0 else line[:end]))
                if end < 0:
                    continue
                in_block = False
                line = line[end + 2:]
            code = re.sub(r"'(\\.|[^'\\])'", "''", line)
            code = re.sub(r'"(\\.|[^"\\])*"', '""', code)
            slash = code.find("//")
            star = code.find("/*")
            if slash >= 0 and (star < 0 or slash < star):
                result.append((number, code[slash + 2:]))
            elif star >= 0:
                end = code.find("*/", star + 2)
                result.append((number, code[star + 2:] if end < 0 else code[star + 2:end]))
                in_block = end < 0
    else:
        for number, line in enumerate(text.split("\n"), 1):
            if number == 1 and line.startswith("#!"):
                continue
            code = re.sub(r"'[^']*'", "''", line)
            code = re.sub(r'"(\\.|[^"\\])*"', '""', code)
            hit = re.search(r"(^|\s)#(\s|$)", code)
            if hit:
                result.append((number, code[hit.end():]))
    return result


def expand(name):
    """`a/{b,c}.h` as `a/b.h` and `a/c.h`."""
    hit = re.search(r"\{([^{}]*)\}", name)
    if not hit:
        return [name]
    return [n for part in hit.group(1).split(",")
            for n in expand(name[:hit.start()] + part + name[hit.end():])]


def path_faults(files):
    # A name may stand for a tracked file or folder, from the tree's root or from any folder
    # (`machine/Machine.cpp` from src/, `validate/world/` from tools/khost/), or for a file the
    # build makes from a tracked `.in`.
    known = set()
    for f in files:
        parts = f.split("/")
        for i in range(len(parts)):
            known.add("/".join(parts[i:]))
            if i < len(parts) - 1:
                known.add("/".join(parts[i:-1]) + "/")
        if f.endswith(".in"):
            known.add(os.path.basename(f)[:-3])
            known.add("/".join(parts[-2:])[:-3])
    top = {f.split("/")[0] for f in files if "/" in f}

    faults = []
    excused = set()
    for path in files:
        name = os.path.basename(path)
        if not (name in SOURCES or any(re.fullmatch(p.replace(".", r"\.").replace("*", ".*"), name)
                                       for p in SOURCES if "*" in p) or path in SOURCES):
            continue
        try:
            with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
                text = f.read()
        except FileNotFoundError:
            continue
        for number, comment in comments(path, text):
            for word in CANDIDATE.findall(comment):
                word = word.rstrip(".,")
                if "://" in comment and word.startswith("//"):
                    continue
                for name in expand(word):
                    if "*" in name:
                        continue
                    last = name.rstrip("/").split("/")[-1]
                    is_file = last.endswith(FILE_ENDINGS) and last[:1].isalnum()
                    is_folder = name.endswith("/") and name.count("/") >= 1 and len(name) > 1
                    from_top = "/" in name and name.split("/")[0] in top
                    if not (is_file or is_folder or from_top):
                        continue
                    # A system header (windows.h) is not ours: a bare .h is ours when capitalised.
                    if "/" not in name and name.endswith(".h") and not name[:1].isupper():
                        continue
                    if name.startswith("/") or name.startswith("build/"):
                        continue
                    # A placeholder (`docs/examples/NAME.json`, `FOLDER/`) stands for any name.
                    if any(re.fullmatch(r"[A-Z]+(\.[a-z]+)?", part) for part in name.split("/")):
                        continue
                    if name in known or name.rstrip("/") + "/" in known:
                        continue
                    if name in EXEMPT.get(path, ()):
                        excused.add((path, name))
                    else:
                        faults.append(f"{path}:{number}: the comment names {name}, which is not "
                                      f"in the tree")
    for path, names in sorted(EXEMPT.items()):
        for name in sorted(names):
            if (path, name) not in excused:
                print(f"{path}: no stale {name} left to excuse: drop it from EXEMPT in "
                      f"{os.path.relpath(__file__, ROOT)}", file=sys.stderr)
    return faults


def main():
    files = tracked()
    faults = []
    for path in sorted(f for f in files if re.fullmatch(r"src/host/[^/]+\.h", f)):
        with open(os.path.join(ROOT, path), encoding="utf-8") as f:
            faults += tag_faults(path, f.read().split("\n"))
    faults += path_faults(files)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
