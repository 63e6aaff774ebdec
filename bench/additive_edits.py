#!/usr/bin/python3
"""Edits of a long track while kelo.additive~ plays it, timed in maxhost.

    bench/additive_edits.py [--rounds N] [--edits N] [--in-process BENCH] BUILD...

Each BUILD is a build folder (its maxhost/maxhost and externals/). A
container holds a partials track of 1e6 frames (2 rows x 4 columns at
100 Hz, room for 1000 more); kelo.additive~ plays it for 3 s of virtual
time in lockstep while, over the first 2 s, the script sends N `set`s (every
other one just ahead of the play position, the others anywhere in the track)
or N `append`s. The runs alternate the builds, round by round (the order
turned each round); each run's wall time, CPU time and peak resident size are
read as /usr/bin/time -v reads them (wait4). The scenario "hold" plays the
track without edits: a scenario's cost is its CPU time less that of "hold"
in the same build and round (wall times on a busy machine hold the waits). The output
WAV of every run is compared with the first build's of the same scenario and
round: byte-identical, or the largest difference of a sample.

With --in-process, BENCH (build/bench/bench_additive_edits) is run the same
way with each build's externals instead: its counters time the 1000 edits
on their own, and every perform call of the player while they run, the
audio on a thread of its own.
"""

import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

FRAMES = 1000000
SETUP = """obj c kelo bench
send c addtrack 1 partials {capacity} 4 2 @samplerate 100
send c setattribute 1 partials @size {frames}
send c setcolumnnames 1 partials Index Frequency Amplitude Phase
send c fillmatrix 1 partials 1 440 0.1 0 2 880 0.05 0
obj a kelo.additive~ 1 bench partials @windowsize 2048 @speed 1 @playmode 1
"""


def script(kind, edits):
    lines = [SETUP.format(capacity=FRAMES + edits, frames=FRAMES)]
    for k in range(edits):
        ms = 2000.0 * k / edits
        hz = 440 + 4 * (k % 50)
        if kind == "sets":
            # Every other frame set is the one about to be played.
            frame = int(ms / 10) + 5 if k % 2 == 0 else (k * 7919) % FRAMES
            lines.append("at %g send c set 1 partials %d 1 %d 0.1 0 2 %d 0.05 0\n" %
                         (ms, frame, hz, 2 * hz))
        elif kind == "appends":
            lines.append("at %g send c append 1 partials 1 %d 0.1 0 2 %d 0.05 0\n" %
                         (ms, hz, 2 * hz))
    lines.append("dsp 3 out.wav\nsend c getsize 1 partials\n")
    return "".join(lines)


def samples(path):
    """The float samples of a 32-bit float WAV file maxhost wrote."""
    data = open(path, "rb").read()
    i = data.find(b"data")
    n = int.from_bytes(data[i + 4:i + 8], "little")
    return data, np.frombuffer(data[i + 8:i + 8 + n], dtype="<f4")


def run(build, folder, kind):
    """Wall and CPU seconds (user and system), the peak resident size in MB
    (ru_maxrss: what /usr/bin/time -v prints), the track's frames at the end
    and the output file of one run."""
    env = dict(os.environ, MAXAPI_EXTERNALS=os.path.join(build, "externals"))
    with open(os.path.join(folder, "stdout"), "w+") as out:
        start = time.perf_counter()
        p = subprocess.Popen([os.path.join(build, "maxhost", "maxhost"), kind + ".maxhost"],
                             cwd=folder, env=env, stdout=out, stderr=subprocess.STDOUT)
        _, status, usage = os.wait4(p.pid, 0)
        wall = time.perf_counter() - start
        out.seek(0)
        text = out.read()
    size = re.search(r"size (\d+)", text)
    if status != 0 or not size:
        sys.exit("%s %s failed (%d):\n%s" % (build, kind, status, text[-2000:]))
    return (wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0, int(size.group(1)),
            os.path.join(folder, "out.wav"))


COUNTERS = ["edits_ms", "edit_median_us", "edit_largest_us", "copied_per_edit", "performs",
            "perform_largest_us", "perform_p999_us", "perform_cpu_largest_us", "perform_over_half"]


def in_process(a):
    got = {}
    for rnd in range(a.rounds):
        order = a.builds[rnd % len(a.builds):] + a.builds[:rnd % len(a.builds)]
        for b in order:
            env = dict(os.environ, MAXAPI_EXTERNALS=os.path.join(b, "externals"))
            r = subprocess.run([a.in_process, "--benchmark_format=json"], env=env,
                               capture_output=True, text=True)
            if r.returncode != 0:
                sys.exit("%s failed:\n%s" % (b, r.stderr[-2000:]))
            for bm in json.loads(r.stdout)["benchmarks"]:
                for c in COUNTERS:
                    got.setdefault((b, bm["name"].split("/")[0], c), []).append(bm.get(c, 0.0))
        print("round %d done" % (rnd + 1), file=sys.stderr)
    names = sorted({k[1] for k in got})
    print("%d rounds in-process: medians (range)" % a.rounds)
    print("| build | benchmark | " + " | ".join(COUNTERS) + " |")
    print("|" + " --- |" * (len(COUNTERS) + 2))
    for n in names:
        for b in a.builds:
            v = [got[b, n, c] for c in COUNTERS]
            print("| %s | %s | " % (b, n) + " | ".join(
                "%.4g (%.4g-%.4g)" % (statistics.median(x), min(x), max(x)) for x in v) + " |")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--edits", type=int, default=1000)
    ap.add_argument("--in-process", metavar="BENCH")
    ap.add_argument("builds", nargs="+")
    a = ap.parse_args()
    if a.in_process:
        in_process(a)
        return
    kinds = ["hold", "sets", "appends"]
    folders = {}
    for b in a.builds:
        for kind in kinds:
            f = tempfile.mkdtemp(prefix="additive_edits_")
            with open(os.path.join(f, kind + ".maxhost"), "w") as out:
                out.write(script(kind, a.edits))
            folders[b, kind] = f
    wall, cpu, rss, diffs = {}, {}, {}, {}
    for rnd in range(a.rounds):
        order = a.builds[rnd % len(a.builds):] + a.builds[:rnd % len(a.builds)]
        outputs = {}
        for kind in kinds:
            for b in order:
                w, c, mb, size, wav = run(b, folders[b, kind], kind)
                expected = FRAMES + (a.edits if kind == "appends" else 0)
                if size != expected:
                    sys.exit("%s %s: the track has %d frames, not %d" % (b, kind, size, expected))
                wall.setdefault((b, kind), []).append(w)
                cpu.setdefault((b, kind), []).append(c)
                rss.setdefault((b, kind), []).append(mb)
                outputs[b, kind] = samples(wav)
        for kind in kinds:
            ref_bytes, ref = outputs[a.builds[0], kind]
            for b in a.builds[1:]:
                got_bytes, got = outputs[b, kind]
                if got_bytes == ref_bytes:
                    d = 0.0
                elif len(got) != len(ref):
                    d = float("inf")
                else:
                    d = float(np.max(np.abs(got.astype(np.float64) - ref)))
                diffs.setdefault((b, kind), []).append(d)
        print("round %d done" % (rnd + 1), file=sys.stderr)

    ref = a.builds[0]
    med = statistics.median

    def cost(b, kind):
        return [c - h for c, h in zip(cpu[b, kind], cpu[b, "hold"])]

    def span(v, f="%.3f"):
        return (f + " (" + f + "-" + f + ")") % (med(v), min(v), max(v))

    print("%d rounds, %d edits: medians (range); cost = CPU time less that of \"hold\" in the "
          "same build and round; ratios to the first build" % (a.rounds, a.edits))
    print("| build | scenario | wall s | CPU s | cost s | cost ratio | peak MB | peak ratio "
          "| output |")
    print("| --- | --- | --- | --- | --- | --- | --- | --- | --- |")
    for kind in kinds:
        for b in a.builds:
            c = cost(b, kind) if kind != "hold" else None
            r = cost(ref, kind) if c else None
            d = diffs.get((b, kind))
            out = ("reference" if b == ref else
                   "identical" if max(d) == 0 else "max diff %.3g" % max(d))
            print("| %s | %s | %s | %s | %s | %s | %s | %.2f | %s |" % (
                b, kind, span(wall[b, kind]), span(cpu[b, kind]), span(c) if c else "",
                "%.2f" % (med(c) / med(r)) if c and med(r) > 0 else "",
                span(rss[b, kind], "%.1f"), med(rss[b, kind]) / med(rss[ref, kind]), out))


if __name__ == "__main__":
    main()
