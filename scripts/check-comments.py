#!/usr/bin/env python3
"""What scripts/format.sh --check asks of comments beyond clang-format's layout.

1. Every position of the host's tables in src/host/*.h carries the tags of the vocabulary that
   src/host/MachineInterface.h opens with: who calls it and on which thread, and, where a host,
   the kit or another machine calls into our code, whether it may block and whether it may
   allocate. A comment above a run of positions speaks for as many as its number says ("3." one,
   "0 to 15." sixteen, none given one); a position past them needs its own.
2. Every tag in a comment of src/ is one of that vocabulary (a bracketed word in quotes is a text).
3. A comment, or a line of the Markdown (the READMEs and docs/; not the CHANGELOG, which names
   removed files on purpose), that names a file or folder of the tree names one that exists.

Prints one line per fault (file:line: what) and exits 1 when there is any. With --self-test it
runs the check on a small tree with a fault of each kind planted, and on names that are no paths of
ours, and fails unless it finds exactly the planted ones.
"""

import fnmatch
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SELF = "scripts/" + os.path.basename(__file__)

# --- The tags --------------------------------------------------------------------------------

CALLERS = {"[host]", "[kit]", "[machines]", "[ours]"}
THREADS = {"[ui]", "[tick]", "[audio]", "[midi]", "[any]"}
BLOCKING = {"[may block]", "[no block]"}
ALLOCATION = {"[may alloc]", "[no alloc]"}
NEVER = "[never called]"
# Our own functions' tag beside the threads: safe on any thread, beside any other call.
OURS = {"[thread-safe]"}
VOCABULARY = CALLERS | THREADS | BLOCKING | ALLOCATION | {NEVER} | OURS
# Callers of our code: a position they call says too whether our code may block or allocate there.
INTO_OURS = {"[host]", "[kit]", "[machines]"}

# A bracketed word after a word character is an index (`row[index]`), not a tag.
TAG = re.compile(r"(?<!\w)\[[a-z][a-z -]*\]")
# The number a comment above a run gives its positions: "3." or "0 to 15." (or ":").
POSITIONS = re.compile(r"^//\s*(\d+)(?:\s+to\s+(\d+))?[.:]")


def tag_faults(path, lines):
    """The positions of one header: each `virtual` declaration takes the tags of its own trailing
    comment or else those of the comment block right above the run of declarations it stands in,
    while the run is no longer than the positions the block numbers."""
    faults = []
    block = []  # the comment lines above the current run of declarations
    in_run = False  # the lines since the block are declarations of positions only
    covered = 0  # the declarations of the run the block still speaks for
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
            covered = block_positions(block)
        elif stripped.startswith("virtual "):
            in_run = True
            open_declaration = not stripped.split("//", 1)[0].rstrip().endswith((";", "}"))
            trailing = stripped.split("//", 1)[1] if "//" in stripped else ""
            tags = TAG.findall(trailing)
            if not tags and covered > 0:
                tags = TAG.findall(" ".join(block))
            covered -= 1
            faults += position_faults(path, number, set(tags))
        else:
            block, in_run, covered = [], False, 0
    return faults


def block_positions(block):
    """How many positions a comment block speaks for: its last numbered line's count, else one."""
    count = 1
    for line in block:
        hit = POSITIONS.match(line)
        if hit:
            first, last = int(hit.group(1)), int(hit.group(2) or hit.group(1))
            count = last - first + 1 if last >= first else 1
    return count


def vocabulary_faults(path, text):
    """The tags of every comment of a C++ file of src/, the positions' among them."""
    faults = []
    for number, comment in comments(path, text):
        spoken = re.sub(r'"[^"]*"|`[^`]*`', "", comment)
        faults += [f"{path}:{number}: {t} is not a tag of the vocabulary"
                   for t in TAG.findall(spoken) if t not in VOCABULARY]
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
        for group in (BLOCKING, ALLOCATION):
            if len(tags & group) != 1:
                choices = " ".join(sorted(group))
                faults.append(f"{where} called into our code needs one of {choices}")
    return faults


# --- The paths -------------------------------------------------------------------------------

# Files whose comments are read: C++, CMake, shell and Python.
SOURCES = ("*.cpp", "*.h", "*.c", "*.in", "*.rc", "*.sh", "*.py", "*.cmake", "CMakeLists.txt",
           ".ci/run")
# What a name ends in to be taken for a file of ours. Build outputs (.dll, .so, .exe, .zip), the
# guide's outputs (.html, .txt) and the songs' files (.json, .wav, .mid) are named freely.
FILE_ENDINGS = (".cpp", ".h", ".c", ".sh", ".py", ".cmake", ".rc", ".def", ".in", ".md")
# Markdown is read whole, every line as if a comment; but the CHANGELOG names removed files on
# purpose.
UNREAD_MARKDOWN = {"CHANGELOG.md"}
# The release archive's folder (scripts/release.sh), named in the README's picture of it.
RELEASE = re.compile(r"Korvex-Tessary-[^/]*/")
CANDIDATE = re.compile(r"[A-Za-z0-9_.+/{},*-]*[A-Za-z0-9_/}*]")

# Stale names in comments of files that are being rewritten, which mends them: empty this list once
# the rewrite lands (the check says when an entry finds nothing to excuse any more).
EXEMPT = {}


def tracked(root):
    out = subprocess.run(["git", "ls-files"], cwd=root, check=True, capture_output=True,
                         text=True).stdout
    return out.split("\n")[:-1] if out else []


def comments(path, text):
    """(line number, comment text) of each comment of a file."""
    cpp = path.endswith((".cpp", ".h", ".c", ".rc")) or path.endswith((".cpp.in", ".h.in"))
    result = []
    if is_markdown(path):
        result = list(enumerate(text.split("\n"), 1))
    elif cpp:
        in_block = False
        for number, line in enumerate(text.split("\n"), 1):
            if in_block:
                end = line.find("*/")
                result.append((number, line if end < 0 else line[:end]))
                if end < 0:
                    continue
                in_block = False
                line = line[end + 2:]
            if line.lstrip().startswith("//"):
                result.append((number, line.lstrip()[2:]))
                continue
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
            if line.lstrip().startswith("#"):
                result.append((number, line.lstrip()[1:]))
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


def is_source(path):
    name = os.path.basename(path)
    return path in SOURCES or any(fnmatch.fnmatchcase(name, pattern) for pattern in SOURCES)


def is_markdown(path):
    return path.endswith(".md") and path not in UNREAD_MARKDOWN


def path_faults(root, files, exempt):
    # A name may stand for a tracked file or folder, from the tree's root or from any folder
    # (`machine/Machine.cpp` from src/, `validate/world/` from tools/khost/), or for a file the
    # build makes from a tracked `.in`.
    known = set()
    for f in files:
        parts = f.split("/")
        for i in range(len(parts)):
            known.add("/".join(parts[i:]))
            for j in range(i + 1, len(parts)):
                known.add("/".join(parts[i:j]) + "/")
        if f.endswith(".in"):
            for i in range(len(parts)):
                known.add("/".join(parts[i:])[:-3])
    top = {f.split("/")[0] for f in files if "/" in f}

    faults = []
    excused = set()
    for path in files:
        # This file's own cases name stale paths on purpose.
        if not (is_source(path) or is_markdown(path)) or path == SELF:
            continue
        try:
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                text = f.read()
        except FileNotFoundError:
            continue
        for number, comment in comments(path, text):
            for word in CANDIDATE.findall(comment):
                word = word.rstrip(".,")
                # A link from docs/ climbs to the root first.
                word = re.sub(r"^(\.\.?/)+", "", word)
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
                    if name.startswith("/") or name.startswith("build/") or RELEASE.match(name):
                        continue
                    # A placeholder (`docs/examples/NAME.json`, `FOLDER/`) stands for any name.
                    if any(re.fullmatch(r"[A-Z]+(\.[a-z]+)?", part) for part in name.split("/")):
                        continue
                    if name in known or name.rstrip("/") + "/" in known:
                        continue
                    if name in exempt.get(path, ()):
                        excused.add((path, name))
                    else:
                        faults.append(f"{path}:{number}: the comment names {name}, which is not "
                                      f"in the tree")
    for path, names in sorted(exempt.items()):
        for name in sorted(names):
            if (path, name) not in excused:
                print(f"{path}: no stale {name} left to excuse: drop it from EXEMPT in "
                      f"{SELF}", file=sys.stderr)
    return faults


def check(root, files, exempt):
    faults = []
    for path in sorted(f for f in files if re.fullmatch(r"src/.+\.(h|cpp)", f)):
        with open(os.path.join(root, path), encoding="utf-8") as f:
            text = f.read()
        if re.fullmatch(r"src/host/[^/]+\.h", path):
            faults += tag_faults(path, text.split("\n"))
        faults += vocabulary_faults(path, text)
    return faults + path_faults(root, files, exempt)


# --- The check's own cases -------------------------------------------------------------------

# A small tree with one fault planted in each file (or none, where a name must not be taken for a
# path), and the faults the check must report.
SELF_TEST_TREE = {
    "src/host/Table.h": """// The first, the run of the second and the last are tagged; those between lack
// something.
class CTable {
 public:
  // 0. [host] [ui] [no block] [no alloc]
  virtual void Good() = 0;
  // 1 to 2. [host] [any] [no block]
  //     [no alloc]
  virtual void Run1() = 0;
  virtual void Run2(int a,
                    int b) = 0;
  virtual void PastTheRun() = 0;
  // 4. Nothing said.
  virtual void Untagged() = 0;
  void Between();
  virtual void AfterAnotherMember() = 0;
  // 6. [host] [tick] [no lock] [no alloc]
  virtual void UnknownTag() = 0;
  // 7. [ours] [audio]
  virtual void CalledByUs() = 0;
  // 8. [never called] [ui]
  virtual void NeverCalledAndUi() = 0;
  virtual void Trailing() = 0;  // [kit] [audio] [may block] [may alloc]
  // 10 to 11: [host] [midi] [no block] [no alloc]
  virtual void Colon1() = 0;
  virtual void Colon2() = 0;
  // Positions 12 and 13, a heading, then
  // 12. [ours] [tick]
  virtual void UnderTheHeading() = 0;
  virtual void PastTheHeading() = 0;
};
""",
    "src/machine/Tagged.h": """// [thread-safe] Our own function's tag.
// [ui] [tick] [audio] [midi] Threads, as a position has them.
// Formats "[letter] index", reads `row[i]` and row[index]: none of them is a tag.
// [adio] Misspelt.
int f();  // [thread safe] misspelt too
/* and [ticks] in a block */
""",
    "src/Real.cpp": """// Names that stand: machine/Version.h (made from Version.h.in), host/Table.h,
// src/host/, Real.cpp, scripts/run.sh, src/{Real.cpp,machine/Version.h.in}, src/host/*.h,
// docs/NAME.md, FOLDER/. Names that are not the tree's: "Korvex Tessary.dll", windows.h,
// <commctrl.h>, build/native/x.h, 1/128, tick/work/UI, https://example.org/a/b.h, e.g. this,
// and/or.
const char* kText = "src/missing/InAString.cpp";  // but src/Gone.h is stale
/* and so is a block's ui/Lost.cpp */
""",
    "src/machine/Version.h.in": "",
    "scripts/run.sh": """#!/usr/bin/env bash
# It runs tools/gone/ and khost's Stale.cpp.
echo "# scripts/NotAComment.sh"  # but scripts/old.sh is
""",
    "src/Excused.h": "// Names Excused.cpp and Unexcused.cpp.\n",
    "README.md": """# Names

Run `./scripts/run.sh`, read [the guide](docs/Guide.md), src/host/ and src/ (the folder above it),
https://example.org/docs/x.md and `Korvex-Tessary-1.0-win32/`; but [this](docs/Missing.md) is gone.
""",
    "docs/Guide.md": "Links [it](../scripts/run.sh) and [this](../scripts/gone.sh).\n",
    "tools/khost/README.md": "Reads `validate/world/Gone.cpp` of `tools/khost/`.\n",
    "CHANGELOG.md": "- Removed src/Old.cpp.\n",
}
SELF_TEST_EXEMPT = {"src/Excused.h": {"Excused.cpp"}}
SELF_TEST_FAULTS = [
    "src/host/Table.h:12: position without a caller tag ([host] [kit] [machines] [ours])",
    "src/host/Table.h:12: position without a thread tag ([any] [audio] [midi] [tick] [ui])",
    "src/host/Table.h:14: position without a caller tag ([host] [kit] [machines] [ours])",
    "src/host/Table.h:14: position without a thread tag ([any] [audio] [midi] [tick] [ui])",
    "src/host/Table.h:16: position without a caller tag ([host] [kit] [machines] [ours])",
    "src/host/Table.h:16: position without a thread tag ([any] [audio] [midi] [tick] [ui])",
    "src/host/Table.h:17: [no lock] is not a tag of the vocabulary",
    "src/host/Table.h:18: position called into our code needs one of [may block] [no block]",
    "src/host/Table.h:22: position: [never called] stands alone",
    "src/host/Table.h:30: position without a caller tag ([host] [kit] [machines] [ours])",
    "src/host/Table.h:30: position without a thread tag ([any] [audio] [midi] [tick] [ui])",
    "src/machine/Tagged.h:4: [adio] is not a tag of the vocabulary",
    "src/machine/Tagged.h:5: [thread safe] is not a tag of the vocabulary",
    "src/machine/Tagged.h:6: [ticks] is not a tag of the vocabulary",
    "src/Excused.h:1: the comment names Unexcused.cpp, which is not in the tree",
    "src/Real.cpp:6: the comment names src/Gone.h, which is not in the tree",
    "src/Real.cpp:7: the comment names ui/Lost.cpp, which is not in the tree",
    "scripts/run.sh:2: the comment names tools/gone/, which is not in the tree",
    "scripts/run.sh:2: the comment names Stale.cpp, which is not in the tree",
    "scripts/run.sh:3: the comment names scripts/old.sh, which is not in the tree",
    "README.md:4: the comment names docs/Missing.md, which is not in the tree",
    "docs/Guide.md:1: the comment names scripts/gone.sh, which is not in the tree",
    "tools/khost/README.md:1: the comment names validate/world/Gone.cpp, which is not in the tree",
]


def self_test():
    with tempfile.TemporaryDirectory() as root:
        for path, text in SELF_TEST_TREE.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        found = check(root, sorted(SELF_TEST_TREE), SELF_TEST_EXEMPT)
    if sorted(found) == sorted(SELF_TEST_FAULTS):
        return 0
    for fault in sorted(set(SELF_TEST_FAULTS) - set(found)):
        print(f"check-comments self-test: missed {fault}")
    for fault in sorted(set(found) - set(SELF_TEST_FAULTS)):
        print(f"check-comments self-test: wrongly found {fault}")
    return 1


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    faults = check(ROOT, tracked(ROOT), EXEMPT)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
