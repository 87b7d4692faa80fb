#!/usr/bin/env python3
"""Context switches of every thread of some processes, for counting wake-ups.

usage: switches.py snapshot PID... > file      (one "pid tid count" line per thread)
       switches.py delta BEFORE AFTER SECONDS  (per pid: switches per second)
Threads that start during the period count from zero; threads that end during it are
not counted.
"""
import glob
import sys


def snapshot(pids):
    for pid in pids:
        for status in glob.glob(f"/proc/{pid}/task/*/status"):
            tid = status.split("/")[4]
            total = 0
            try:
                with open(status) as f:
                    for line in f:
                        if "ctxt_switches" in line:
                            total += int(line.split()[1])
            except OSError:
                continue
            print(pid, tid, total)


def read(path):
    counts = {}
    with open(path) as f:
        for line in f:
            pid, tid, n = line.split()
            counts[(pid, tid)] = int(n)
    return counts


def delta(before_path, after_path, seconds):
    before, after = read(before_path), read(after_path)
    per_pid = {}
    for (pid, tid), n in after.items():
        per_pid[pid] = per_pid.get(pid, 0) + n - before.get((pid, tid), 0)
    for pid in dict.fromkeys(p for p, _ in list(before) + list(after)):
        print(pid, f"{per_pid.get(pid, 0) / seconds:.3f}")


if __name__ == "__main__":
    if sys.argv[1] == "snapshot":
        snapshot(sys.argv[2:])
    else:
        delta(sys.argv[2], sys.argv[3], float(sys.argv[4]))
