#!/usr/bin/env python3
"""The Python module's overhead against the program: the wall time of
skycov.coverage() and of a whole run of the program, for the same survey of
1801 latitudes (-90 to 90 by 0.1) and 18 elevations (0 to 85 by 5) of the
orbit 800 km, 98 degrees, at step 0.1, both on the same threads. The two take
turns, run by run, so that a change in the machine's load meets both alike;
the program writes its CSV to /dev/null. Before timing, the module's cells
are compared with the program's CSV, bit for bit.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_overhead.py [BUILD_DIR] [--runs N] [--threads N]

The ratios are the module's median and fastest over the program's: within
1.05 the module costs no more than 5 % beyond the program's own run. On a
machine that other work keeps busy, --threads below the CPUs steadies them.
"""
import argparse
import csv
import io
import os
import statistics
import subprocess
import sys
import time

import numpy

import skycov

LATITUDES = "-90:90:0.1"
ELEVATIONS = "0:85:5"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--threads", type=int, default=None)
    options = parser.parse_args()
    program = os.path.join(options.build, "skycov")
    # The doubles of the program's ranges, as if typed.
    latitudes = [float("%.1f" % (k / 10)) for k in range(-900, 901)]
    elevations = [float(e) for e in range(0, 90, 5)]
    command = [program, "--height", "800", "--inclination", "98", "--step", "0.1", "--format", "csv"]
    command += ["--latitudes", LATITUDES, "--elevations", ELEVATIONS]
    if options.threads:
        command += ["--threads", str(options.threads)]

    def module_run():
        return skycov.coverage(800, 98, latitudes, elevations, step_deg=0.1, threads=options.threads)

    out = subprocess.run(command, capture_output=True, text=True, check=True).stdout
    records = list(csv.DictReader(io.StringIO(out, newline="")))
    want = numpy.array([float(r["minutes_per_day"]) for r in records])
    got = module_run().minutes_per_day.reshape(-1)
    if not numpy.array_equal(got.view(numpy.uint64), want.view(numpy.uint64)):
        sys.exit("the module's cells are not the program's")

    times = {"program": [], "module": []}
    with open(os.devnull, "w") as null:
        for _ in range(options.runs):
            start = time.perf_counter()
            subprocess.run(command, stdout=null, check=True)
            times["program"].append(time.perf_counter() - start)
            start = time.perf_counter()
            module_run()
            times["module"].append(time.perf_counter() - start)

    load = open("/proc/loadavg").read().split()[:3]
    threads = options.threads or skycov._skycov.hardware_threads()
    print("1801 latitudes x 18 elevations, 800 km, 98 deg, step 0.1, %d threads; %d runs each, load %s"
          % (threads, options.runs, " ".join(load)))
    for name, values in times.items():
        print("%-8s fastest %.3f s  median %.3f s" % (name, min(values), statistics.median(values)))
    print("module / program: %.3f (medians), %.3f (fastest)" % (
        statistics.median(times["module"]) / statistics.median(times["program"]),
        min(times["module"]) / min(times["program"])))


if __name__ == "__main__":
    main()
