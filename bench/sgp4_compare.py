#!/usr/bin/env python3
"""The time-domain figures of `skycov --revisit` against SGP4.

Each orbit is made a circular satellite with sgp4init (Debian's
python3-sgp4): e = 0, the mean semi-major axis that sgp4init forms from the
mean motion set to REARTH + height, the node on the Earth-fixed longitude 0
at time 0 and the satellite on it. Its positions are stepped every STEP_S
seconds, turned into the Earth-fixed frame, and each crossing of the
elevation above a station on the sphere is refined by bisection. The
accesses and gaps of each window are counted as skycov counts them (one cut
by an end of the window counts whole, with its length inside it) and set
beside `skycov --revisit --format csv` for the same station.

SGP4 adds the periodic terms and its own constants, so the two agree only as
far as the physics promises: the script prints the table and asserts loose
bounds on coverage, accesses and mean access (BOUNDS). Exit status 77 (a
skip to ctest) when the sgp4 module cannot be imported.

    bench/sgp4_compare.py SKYCOV [--quick]
"""
import csv
import io
import math
import subprocess
import sys

try:
    import numpy as np
    from sgp4.api import WGS84, Satrec
except ImportError:
    print("skipped: the sgp4 module (Debian: python3-sgp4) cannot be imported")
    sys.exit(77)

REARTH = 6378.145  # km, the program's sphere
OMEGA = 7.2921159e-5  # rad/s, the Earth's turn
STEP_S = 10.0
EPOCH = 27000.0  # days from 1949 December 31 0h UT (2023 December 2)
JD_1950 = 2433281.5

ORBITS = [(550.0, 53.0), (700.0, 98.19), (1200.0, 87.9), (800.0, 65.0)]
STATIONS = [(51.5, 0.0), (20.0, 100.0), (-34.0, 250.0)]  # latitude, longitude
MASKS = [10.0, 30.0]
WINDOWS = [3.0, 10.0, 30.0]

# Loose bounds: SGP4's periodic terms move pass times by seconds to tens of
# seconds a day, which moves a grazing pass across the mask, the more often
# the longer the window: the accesses of a window may differ by one pass and
# one more for every ten days.
BOUNDS = {"coverage points": 0.5, "accesses per window": None, "mean access min": 2.0}


def access_bound(days):
    return 1.0 + 0.1 * days


def satellite(height_km, inclination_deg):
    """A circular SGP4 satellite whose mean semi-major axis is REARTH + height."""
    incl = math.radians(inclination_deg)
    target = REARTH + height_km
    n = math.sqrt(398600.4418 / target**3) * 60.0  # rad/min, a first guess
    node = 0.0
    for _ in range(8):
        sat = Satrec()
        sat.sgp4init(WGS84, "i", 1, EPOCH, 0.0, 0.0, 0.0, 0.0, 0.0, incl, 0.0, n, node)
        a = sat.a * sat.radiusearthkm
        n *= (a / target) ** 1.5
        node = sat.gsto  # the node on the Earth-fixed longitude 0 at time 0
    sat = Satrec()
    sat.sgp4init(WGS84, "i", 1, EPOCH, 0.0, 0.0, 0.0, 0.0, 0.0, incl, 0.0, n, node)
    return sat


def elevation(sat, station, t):
    """The elevation (rad) of the satellite above the station's horizon at times t (s)."""
    lat, lon = (math.radians(v) for v in station)
    t = np.asarray(t, dtype=float)
    days = t / 86400.0
    whole = np.floor(days)
    err, r, _ = sat.sgp4_array(np.full_like(t, JD_1950 + EPOCH) + whole, days - whole)
    if np.any(err != 0):
        raise RuntimeError("sgp4 failed")
    theta = sat.gsto + OMEGA * t
    c, s = np.cos(theta), np.sin(theta)
    x = c * r[:, 0] + s * r[:, 1]
    y = -s * r[:, 0] + c * r[:, 1]
    z = r[:, 2]
    up = np.array([math.cos(lat) * math.cos(lon), math.cos(lat) * math.sin(lon), math.sin(lat)])
    dx, dy, dz = x - REARTH * up[0], y - REARTH * up[1], z - REARTH * up[2]
    return np.arcsin((dx * up[0] + dy * up[1] + dz * up[2]) / np.sqrt(dx * dx + dy * dy + dz * dz))


def passes(sat, station, mask_deg, window_s):
    """The visibility intervals over [0, window_s], crossings bisected to 1 ms."""
    mask = math.radians(mask_deg)
    t = np.arange(0.0, window_s + STEP_S, STEP_S)
    t[-1] = window_s
    above = elevation(sat, station, t) >= mask
    change = np.nonzero(above[1:] != above[:-1])[0]
    lo, hi = t[change], t[change + 1]
    rising = ~above[change]
    while lo.size and np.max(hi - lo) > 1e-3:
        mid = 0.5 * (lo + hi)
        up = elevation(sat, station, mid) >= mask
        moved = up == rising
        hi = np.where(moved, mid, hi)
        lo = np.where(moved, lo, mid)
    edges = list(0.5 * (lo + hi))
    if above[0]:
        edges.insert(0, 0.0)
    if above[-1]:
        edges.append(window_s)
    return [(edges[k], edges[k + 1]) for k in range(0, len(edges), 2)]


def figures(intervals, window_s):
    gaps, covered, start = [], 0.0, 0.0
    for a, b in intervals:
        if a > start:
            gaps.append(a - start)
        covered += b - a
        start = b
    if window_s > start:
        gaps.append(window_s - start)
    days = window_s / 86400.0
    return {
        "coverage_percent": 100.0 * covered / window_s,
        "accesses_per_day": len(intervals) / days,
        "mean_access_min": covered / len(intervals) / 60.0 if intervals else float("nan"),
        "mean_gap_min": sum(gaps) / len(gaps) / 60.0 if gaps else 0.0,
        "max_gap_min": max(gaps, default=0.0) / 60.0,
    }


def skycov_figures(program, orbit, station, mask, days):
    out = subprocess.run(
        [program, "--height", str(orbit[0]), "--inclination", str(orbit[1]), "--latitudes", str(station[0]),
         "--elevations", str(mask), "--revisit", "--days", str(days), "--station-longitude", str(station[1]),
         "--format", "csv"], check=True, capture_output=True, text=True).stdout
    row = next(csv.DictReader(io.StringIO(out)))
    return {k: float(row[k]) if row[k] != "" else float("nan") for k in
            ("coverage_percent", "accesses_per_day", "mean_access_min", "mean_gap_min", "max_gap_min")}


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 64
    program = sys.argv[1]
    windows = [3.0, 10.0] if "--quick" in sys.argv else WINDOWS
    names = ("coverage_percent", "accesses_per_day", "mean_access_min", "mean_gap_min", "max_gap_min")
    print("| Orbit | Station | Mask | Days | " + " | ".join(f"{n} SGP4 / skycov" for n in names) + " |")
    print("|---" * (4 + len(names)) + "|")
    worst = {}
    failed = []
    for orbit in ORBITS:
        sat = satellite(*orbit)
        for station in STATIONS:
            for mask in MASKS:
                for days in windows:
                    ref = figures(passes(sat, station, mask, days * 86400.0), days * 86400.0)
                    got = skycov_figures(program, orbit, station, mask, days)
                    cells = " | ".join(f"{ref[n]:.3f} / {got[n]:.3f}" for n in names)
                    print(f"| {orbit[0]:g} km {orbit[1]:g}° | {station[0]:g}°, {station[1]:g}° | {mask:g}° | "
                          f"{days:g} | {cells} |")
                    diffs = {
                        "coverage points": abs(ref["coverage_percent"] - got["coverage_percent"]),
                        "accesses per window": round(abs(ref["accesses_per_day"] - got["accesses_per_day"]) * days),
                        "mean access min": 0.0 if math.isnan(ref["mean_access_min"]) and math.isnan(
                            got["mean_access_min"]) else abs(ref["mean_access_min"] - got["mean_access_min"]),
                    }
                    for k, v in diffs.items():
                        bound = BOUNDS[k] if BOUNDS[k] is not None else access_bound(days)
                        worst[(k, days)] = max(worst.get((k, days), 0.0), v) if not math.isnan(v) else math.inf
                        if not v <= bound:
                            failed.append(f"{orbit} {station} {mask} {days}: {k} {v:.3f} beyond {bound}")
    print()
    print("| Days | Largest difference: coverage points | accesses per window | mean access min |")
    print("|---|---|---|---|")
    for days in windows:
        print(f"| {days:g} | " + " | ".join(f"{worst[(k, days)]:.3f}" for k in BOUNDS) + " |")
    for f in failed:
        print("beyond the bound: " + f)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
