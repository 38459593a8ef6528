"""The table itself: the machine, the rows evaluated against their budgets with the load
beside each, and the comparison with the saved baseline."""
import json
import os

from .common import BASELINE_PROCESS
from .rows import ROWS

def machine():
    model = "?"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return {"nproc": os.cpu_count(), "cpu": model, "load": os.getloadavg()}


FORMATS = {
    "us": lambda v: "%.3f us" % v if v < 10 else "%.1f us" % v,
    "ms": lambda v: "%.3f ms" % v if v < 10 else "%.1f ms" % v,
    "MB": lambda v: "%.1f MB" % v,
    "x": lambda v: "%.2f" % v,
    "frames": lambda v: "%g" % v,
    "f/s": lambda v: "%.0f /s" % v if v >= 100 else "%.1f /s" % v,
    "/s": lambda v: "%.2f /s" % v,
    "%": lambda v: "%+.1f %%" % v,
    "Ir": lambda v: "%.0f" % v,
    "KB": lambda v: "%+.0f KiB" % v,
    "MiB": lambda v: "%.1f MiB" % v,
    "+MiB": lambda v: "%+.2f MiB" % v,
    "count": lambda v: "%+d" % v,
    "cpu%": lambda v: "%.1f %%" % v,
    "/frame": lambda v: "%.3f" % v,
}


def fmt(v, unit):
    return FORMATS[unit](v) if unit in FORMATS else str(v)


class Touched(dict):
    """The figures, noting which probes' figures a row reads (for the load beside it)."""

    def __init__(self, figures):
        super().__init__(figures)
        self.probes = set()

    def __getitem__(self, key):
        self.probes.add(key)
        return super().__getitem__(key)


def load_while(figures, probes):
    """The lowest and highest 1-minute load average seen while those probes ran."""
    seen = [v for p in probes if isinstance(figures.get(p), dict)
            for v in figures[p].get("load", ())]
    return (min(seen), max(seen)) if seen else None


def evaluate(figures):
    """The table's rows as dicts: label, unit, statistics, budget, verdict and the machine's
    load while the figure was measured."""
    rows = []
    for r in ROWS:
        seen = Touched(figures)
        try:
            stats = r.figure(seen)
        except KeyError:  # a probe that did not run, or a figure it could not take
            stats = None
        if stats is None:
            continue
        label = r.label(figures) if callable(r.label) else r.label
        rows.append({"key": r.key, "label": label, "unit": r.unit, "median": stats["median"],
                     "min": stats.get("min"), "max": stats.get("max"), "n": stats.get("n", 1),
                     "budget": r.budget.text() if r.budget else "",
                     "verdict": ("met" if r.budget.met(stats) else "NOT MET") if r.budget else "",
                     "load": load_while(figures, seen.probes)})
    return rows


def print_table(rows, lines_under):
    head = ["#", "figure", "median", "min", "max", "n", "budget", "verdict", "load"]
    cells = [[r["key"].split(".")[0], r["label"], fmt(r["median"], r["unit"]),
              "" if r["min"] is None else fmt(r["min"], r["unit"]),
              "" if r["max"] is None else fmt(r["max"], r["unit"]),
              str(r["n"]), r["budget"], r["verdict"],
              "" if not r.get("load") else "%.1f-%.1f" % tuple(r["load"])] for r in rows]
    widths = [max([len(h)] + [len(c[i]) for c in cells]) for i, h in enumerate(head)]
    sep = "+" + "+".join("-" * (w + 2) for w in widths) + "+"

    def out(line):
        print("| " + " | ".join(c.ljust(w) for c, w in zip(line, widths)) + " |")
    print(sep)
    out(head)
    print(sep)
    for c in cells:
        out(c)
    print(sep)
    for n in lines_under:
        print("  - " + n)


def compare(rows):
    if not os.path.exists(BASELINE_PROCESS):
        print("no baseline yet: run bench/run --save first")
        return
    with open(BASELINE_PROCESS) as f:
        old = json.load(f)
    old_rows = {r["key"]: r for r in old["rows"]}
    print()
    print("Against the baseline (%s, load %.1f then):" % (old["machine"]["cpu"],
                                                          old["machine"]["load"][0]))
    width = max(len(r["label"]) for r in rows)
    print("  %-*s  %12s  %12s  %8s" % (width, "figure", "baseline", "now", "now/old"))
    for r in rows:
        o = old_rows.get(r["key"])
        if not o or o.get("unit") != r["unit"]:
            continue
        if r["unit"] in ("%", "KB"):  # already differences: show how far they moved
            ratio = fmt(r["median"] - o["median"], r["unit"])
        else:
            ratio = "" if not o["median"] else "%.2f" % (r["median"] / o["median"])
        print("  %-*s  %12s  %12s  %8s" % (width, r["label"], fmt(o["median"], r["unit"]),
                                           fmt(r["median"], r["unit"]), ratio))
