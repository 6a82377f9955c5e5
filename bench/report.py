#!/usr/bin/env python3
"""Turns the measurements into Markdown tables: each case with its floor and the ratio between
them, then the played step by size.

  report.py times BENCH.json         Google Benchmark's JSON output (medians when repeated)
  report.py instructions DIR RUNS    callgrind's dumps in DIR, one per case, over RUNS runs each
"""
import datetime
import glob
import json
import os
import re
import sys

FLOOR = "/floor"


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


def read_instructions(folder, runs):
    """name -> (instructions per run, bytes written per run), from the dumps' trigger lines and
    totals, in the order of the driver's list of cases (cases.tsv: name, bytes)."""
    bytes_of = {}
    with open(os.path.join(folder, "cases.tsv")) as f:
        for line in f:
            name, bytes_ = line.rstrip("\n").split("\t")
            bytes_of[name] = int(bytes_)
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
        if name is not None and total is not None:
            counts[name] = (total / runs, bytes_of.get(name, 0))
    return {name: counts[name] for name in bytes_of if name in counts}


def number(value, unit):
    if unit == "ns":
        return f"{value:.1f}" if value < 100 else f"{value:.0f}"
    return f"{value:.0f}"


def case_table(results, unit):
    lines = [f"| case | {unit} | floor {unit} | ratio | bytes written |",
             "|---|---:|---:|---:|---:|"]
    for name, (value, bytes_) in results.items():
        if name.endswith(FLOOR):
            continue
        floor = results.get(name + FLOOR)
        cells = [name, number(value, unit)]
        if floor:
            cells += [number(floor[0], unit), f"{value / floor[0]:.1f}"]
        else:
            cells += ["", ""]
        cells.append(f"{bytes_:.0f}" if bytes_ else "")
        lines.append("| " + " | ".join(cells) + " |")
    return lines


def size_table(results, unit):
    """Played steps: one row per trackMax, a column per layout, 'value (ratio)' in each cell."""
    pattern = re.compile(r"PlayStep/(.+?)/(\d+) tracks x (\d+) params$")
    cells, layouts = {}, []
    for name, (value, _) in results.items():
        m = pattern.match(name)
        if not m:
            continue
        layout = f"{m.group(1)}, {m.group(3)} params"
        if layout not in layouts:
            layouts.append(layout)
        floor = results.get(name + FLOOR)
        ratio = f" ({value / floor[0]:.1f}×)" if floor else ""
        cells[(int(m.group(2)), layout)] = number(value, unit) + ratio
    if not cells:
        return []
    lines = ["| trackMax | " + " | ".join(layouts) + " |",
             "|---:|" + "---:|" * len(layouts)]
    for tracks in sorted({t for t, _ in cells}):
        lines.append(f"| {tracks} | " + " | ".join(cells.get((tracks, l), "") for l in layouts) + " |")
    return lines


def main(argv):
    if len(argv) == 3 and argv[1] == "times":
        results, date = read_times(argv[2])
        unit = "ns"
    elif len(argv) == 4 and argv[1] == "instructions":
        results = read_instructions(argv[2], int(argv[3]))
        date = datetime.datetime.now().isoformat(timespec="seconds")
        unit = "instructions"
    else:
        sys.exit(__doc__)
    if not results:
        sys.exit("report: no measurements found")
    print(machine_line(date))
    print()
    print("\n".join(case_table(results, unit)))
    sizes = size_table(results, unit)
    if sizes:
        print()
        print(f"A played step by size of the target machine, {unit} (ratio to the floor):")
        print()
        print("\n".join(sizes))


if __name__ == "__main__":
    main(sys.argv)
