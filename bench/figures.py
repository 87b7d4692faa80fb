#!/usr/bin/env python3
"""The benchmark's arithmetic, apart from its measuring, so that a test can run it on a
recorded sample.

usage: figures.py first-stream EVENTS
    EVENTS holds `pactl subscribe` lines, each stamped with the wall clock in seconds
    ("1765000000.123456 Event 'new' on sink-input #3"); prints the stamp of the first
    playback stream that appeared, or "none".
usage: figures.py table RESULTS
    RESULTS holds one measurement a line: "PROGRAM FIGURE VALUE" (FIGURE one word, the
    same for every program measured on it). Prints, for each figure, the minimum, median
    and maximum of each program, and the ratios of the medians of the first program
    to each of the others.
"""
import statistics
import sys

# Figures in the order they are printed, with their unit; others follow in their order.
KNOWN = {
    "start_s": "start to main window shown (s)",
    "rss_mib": "resident memory 2 s after (MiB)",
    "cpu_ms": "CPU time to 2 s after (ms)",
    "first_start_s": "first start ever to main window (s)",
    "first_rss_mib": "first start: memory 2 s after (MiB)",
    "stalled_start_s": "start, sound server not answering (s)",
    "idle_wakeups": "idle wake-ups/s, disarmed",
    "armed_wakeups": "idle wake-ups/s, armed",
    "ringing_wakeups": "wake-ups/s while a loop rings",
    "fire_ms": "firing to sound in the monitor (ms)",
    "disarm_ms": "disarming to silence (ms)",
}


def first_stream(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 5 and "'new'" in parts and "sink-input" in parts:
                try:
                    return float(parts[0])
                except ValueError:
                    continue
    return None


def read_results(path):
    programs, figures, values = [], [], {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if not line.strip() or line.startswith("#"):
                continue
            parts = line.split()
            if len(parts) != 3:
                raise SystemExit(f"{path}:{number}: expected PROGRAM FIGURE VALUE")
            program, figure, value = parts[0], parts[1], float(parts[2])
            if program not in programs:
                programs.append(program)
            if figure not in figures:
                figures.append(figure)
            values.setdefault((program, figure), []).append(value)
    order = [f for f in KNOWN if f in figures] + [f for f in figures if f not in KNOWN]
    return programs, order, values


def number(value):
    if abs(value) >= 100:
        return f"{value:.0f}"
    if abs(value) >= 10:
        return f"{value:.1f}"
    return f"{value:.3f}"


def cell(samples):
    if not samples:
        return "—"
    if len(samples) == 1:
        return number(samples[0])
    median = statistics.median(samples)
    return f"{number(min(samples))} / {number(median)} / {number(max(samples))}"


def table(path):
    programs, figures, values = read_results(path)
    first = programs[0]
    heads = ["figure (min / median / max)"] + programs
    heads += [f"{first}/{other}" for other in programs[1:]]
    print("| " + " | ".join(heads) + " |")
    print("|" + "---|" * len(heads))
    for figure in figures:
        row = [KNOWN.get(figure, figure)]
        row += [cell(values.get((p, figure), [])) for p in programs]
        mine = values.get((first, figure))
        for other in programs[1:]:
            theirs = values.get((other, figure))
            if mine and theirs and statistics.median(theirs) != 0:
                row.append(f"{statistics.median(mine) / statistics.median(theirs):.2f}")
            else:
                row.append("")
        print("| " + " | ".join(row) + " |")


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "first-stream":
        stamp = first_stream(sys.argv[2])
        print("none" if stamp is None else f"{stamp:.6f}")
    elif len(sys.argv) == 3 and sys.argv[1] == "table":
        table(sys.argv[2])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
