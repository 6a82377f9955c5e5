#!/usr/bin/env python3
"""Turns the measurements into Markdown tables: each case beside its floors (bench/Floor.h)
and the ratios to them, the played step by size, and (times) each work call as a share of the
host's 256-sample block.

  report.py times BENCH.json [--write FILE]       Google Benchmark's JSON (medians when repeated)
  report.py instructions DIR [--write FILE]       callgrind's dumps in DIR, one per case

With --write, the tables replace what stands between FILE's lines "<!-- begin KIND -->" and
"<!-- end KIND -->" (KIND: times or instructions) instead of going to standard output.
"""
import datetime
import glob
import json
import math
import os
import re
import sys

FLOORS = (("/checked floor", "checked floor"), ("/floor", "send floor"),
          ("/memcpy floor", "memcpy floor"))
BLOCK = 256
RATES = (44100, 96000)


def machine_line(date):
    model = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"Measured on {model}, nproc {os.cpu_count()}, {date}."


def read_times(path):
    """name -> (nanoseconds per run, bytes written per run)."""
    with open(path) as f:
        data = json.load(f)
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
    medians, singles = {}, {}
    for b in data["benchmarks"]:
        if b.get("error_occurred"):
            sys.exit(f"report: {b['name']}: {b.get('error_message', 'failed')}")
        value = (b["real_time"] * scale[b["time_unit"]], b.get("bytes", 0))
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                medians[b["run_name"]] = value
        else:
            singles.setdefault(b.get("run_name", b["name"]), value)
    return medians or singles, data["context"].get("date", "")


def read_instructions(folder):
    """name -> (instructions per run, bytes written per run), from the dumps' trigger lines and
    totals, in the order of the driver's list of cases (cases.tsv: name, bytes, runs)."""
    listed = {}
    with open(os.path.join(folder, "cases.tsv")) as f:
        for line in f:
            name, bytes_, runs = line.rstrip("\n").split("\t")
            listed[name] = (int(bytes_), int(runs))
    counts = {}
    for path in glob.glob(os.path.join(folder, "*.out.*")):
        name = total = None
        with open(path) as f:
            for line in f:
                m = re.match(r"desc: Trigger: Client Request: (.*)", line)
                if m:
                    name = m.group(1).strip()
                elif line.startswith("totals:") or (total is None and line.startswith("summary:")):
                    total = int(line.split()[1])
        if name in listed and total is not None:
            bytes_, runs = listed[name]
            counts[name] = (total / runs, bytes_)
    return {name: counts[name] for name in listed if name in counts}


def number(value, unit):
    if unit == "ns":
        if value >= 1e6:
            return f"{value / 1e6:.2f} ms"
        return f"{value:.1f}" if value < 100 else f"{value:.0f}"
    return f"{value:.0f}"


def is_floor(name):
    return any(name.endswith(suffix) for suffix, _ in FLOORS)


def case_table(results, unit):
    head = [f"case", unit]
    for _, label in FLOORS:
        head += [label, "ratio"]
    head.append("bytes written")
    lines = ["| " + " | ".join(head) + " |", "|---|" + "---:|" * (len(head) - 1)]
    for name, (value, bytes_) in results.items():
        if is_floor(name):
            continue
        cells = [name, number(value, unit)]
        for suffix, _ in FLOORS:
            floor = results.get(name + suffix)
            cells += [number(floor[0], unit), f"{value / floor[0]:.2f}"] if floor else ["", ""]
        cells.append(f"{bytes_:.0f}" if bytes_ else "")
        lines.append("| " + " | ".join(cells) + " |")
    return lines


def size_table(results, unit):
    """Played steps: one row per trackMax, a column per layout, 'value (ratio to the checked
    floor / to the send floor / to the memcpy floor)' in each cell."""
    pattern = re.compile(r"PlayStep/(.+?)/(\d+) tracks x (\d+) params$")
    cells, layouts = {}, []
    for name, (value, _) in results.items():
        m = pattern.match(name)
        if not m:
            continue
        layout = f"{m.group(1)}, {m.group(3)} params"
        if layout not in layouts:
            layouts.append(layout)
        ratios = [f"{value / results[name + s][0]:.2f}×" for s, _ in FLOORS if name + s in results]
        cells[(int(m.group(2)), layout)] = number(value, unit) + (
            f" ({' / '.join(ratios)})" if ratios else "")
    if not cells:
        return []
    lines = ["| trackMax | " + " | ".join(layouts) + " |",
             "|---:|" + "---:|" * len(layouts)]
    for tracks in sorted({t for t, _ in cells}):
        lines.append(f"| {tracks} | " + " | ".join(cells.get((tracks, l), "") for l in layouts) + " |")
    return lines


def duration(ns):
    for unit, scale in (("ms", 1e6), ("µs", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"


def share(fraction):
    percent = fraction * 100
    if percent >= 10:
        return f"{percent:.0f} %"
    # Two significant digits, without an exponent however small.
    digits = max(1, 1 - math.floor(math.log10(percent))) if percent > 0 else 1
    return f"{percent:.{digits}f} %"


def budget_table(results):
    """Each work call as a share of the time the host has for a 256-sample block."""
    rows = [(name, value) for name, (value, _) in results.items() if name.startswith("Work/")]
    if not rows:
        return []
    head = ["work call", "time"] + [
        f"at {rate / 1000:g} kHz ({duration(BLOCK / rate * 1e9)})" for rate in RATES]
    lines = ["| " + " | ".join(head) + " |", "|---|" + "---:|" * (len(head) - 1)]
    for name, ns in rows:
        shares = [share(ns / (BLOCK / rate * 1e9)) for rate in RATES]
        lines.append("| " + " | ".join([name, duration(ns)] + shares) + " |")
    return lines


def report(results, unit, date):
    out = [machine_line(date), ""] + case_table(results, unit)
    sizes = size_table(results, unit)
    if sizes:
        out += ["", f"A played step by size of the target machine, {unit} (ratio to the checked"
                " floor / to the send floor / to the memcpy floor):", ""] + sizes
    if unit == "ns":
        out += ["", f"Each work call as a share of the host's time for a block of {BLOCK} samples"
                " (above 100 % the host cannot keep up):", ""] + budget_table(results)
    return "\n".join(out) + "\n"


def write_between_markers(path, kind, text):
    begin, end = f"<!-- begin {kind} -->", f"<!-- end {kind} -->"
    with open(path) as f:
        lines = f.read().split("\n")
    if begin not in lines or end not in lines or lines.index(end) < lines.index(begin):
        sys.exit(f"report: {path} has no lines {begin} ... {end}")
    first, last = lines.index(begin), lines.index(end)
    lines[first + 1:last] = [""] + text.rstrip("\n").split("\n") + [""]
    with open(path, "w") as f:
        f.write("\n".join(lines))


def main(argv):
    target = None
    if len(argv) >= 2 and argv[-2] == "--write":
        target = argv[-1]
        argv = argv[:-2]
    if len(argv) == 3 and argv[1] == "times":
        results, date = read_times(argv[2])
        unit = "ns"
    elif len(argv) == 3 and argv[1] == "instructions":
        results = read_instructions(argv[2])
        date = datetime.datetime.now().isoformat(timespec="seconds")
        unit = "instructions"
    else:
        sys.exit(__doc__)
    if not results:
        sys.exit("report: no measurements found")
    text = report(results, unit, date)
    if target:
        write_between_markers(target, argv[1], text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main(sys.argv)
