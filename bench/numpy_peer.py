#!/usr/bin/env python3
"""The same model as skycov in numpy, written as a planner would write it:
the node triangles and the pass arcs of all node positions of a latitude as
arrays, with the model's own formulas and ten-digit constants, in double
precision. It writes skycov's CSV (the minutes per day and the slant range)
for the command lines that the benchmarks time:

    bench/numpy_peer.py --height LIST --inclination LIST [--step S]
                        [--latitudes LIST] [--elevations LIST] [--format csv]

A LIST is values separated by commas, or FIRST:LAST:STEP. The defaults are
the dialogue's latitudes and elevations and the step 1. A peer to time the
program against, not a part of it: it knows nothing of the band where the
literal pass arc loses its digits, nor of the singular geometries."""

import argparse
import sys

import numpy as np

PI = 3.141592654  # the model's ten-digit half-turn
TWOPI = 2.0 * PI
RAD = PI / 180.0
REARTH = 6378.145  # km
MINPERDAY = 1440.0
LATITUDES = "0.1,20,34,42,64,89.9"
ELEVATIONS = "0,5,10,30,70"
CHUNK = 1 << 15  # elements of the largest array formed at once


def values(text):
    """A LIST: comma-separated values or FIRST:LAST:STEP, LAST included."""
    if ":" in text:
        first, last, step = (float(v) for v in text.split(":"))
        count = int(round((last - first) / step)) + 1
        return [first + i * step for i in range(count)]
    return [float(v) for v in text.split(",")]


def mindist(height, elevation):
    """The radius of an elevation circle seen from the centre of the Earth, rad."""
    c = height + REARTH
    C = elevation * RAD + PI / 2.0
    A = np.arcsin(np.sin(C) * REARTH / c)
    return PI - (A + C)


def slant_range(height, elevation):
    s = np.sin(elevation * RAD)
    return np.sqrt((height + REARTH) ** 2 - REARTH**2 + (REARTH * s) ** 2) - REARTH * s


def minutes_per_day(height, inclinations, step, latitudes, elevations):
    """The cells of the orbits of one height: an array [inclination,
    latitude, elevation] of minutes per day."""
    scanstep = RAD * step
    nrsteps = TWOPI / scanstep
    n = int(nrsteps)
    dlon = np.arange(n) * scanstep + scanstep / 2.0 - PI
    cosdlon = np.cos(dlon)
    east = dlon >= 0.0
    b = mindist(height, np.asarray(elevations))
    sinb = np.sin(b)
    # The node triangle of every node position: [latitude, node].
    lat = RAD * np.abs(np.asarray(latitudes))[:, None]
    tonode = np.arccos(np.cos(lat) * cosdlon)
    sinc = np.sin(tonode)
    with np.errstate(divide="ignore", invalid="ignore"):
        A = np.arcsin(np.clip(np.sin(lat) / sinc, -1.0, 1.0))
    # The orbits and latitudes as rows: row r is inclination r // len(lat),
    # latitude r % len(lat).
    incl = RAD * np.asarray(inclinations)
    rows = len(incl) * len(lat)
    cells = np.empty((rows, len(b)))
    chunk = max(1, CHUNK // (n * len(b)))
    for first in range(0, rows, chunk):
        r = np.arange(first, min(rows, first + chunk))
        i, la = (r // len(lat))[:, None], r % len(lat)
        ATNODE = np.where(east, np.abs(A[la] - incl[i]), np.abs(PI - (A[la] + incl[i])))
        # The pass arcs, [row, node, circle], solved only where the track
        # crosses the circle.
        test = (sinc[la] * np.sin(ATNODE))[..., None] / sinb
        crosses = test < 1.0
        a = np.broadcast_to(tonode[la][..., None], test.shape)[crosses]
        B = np.broadcast_to(ATNODE[..., None], test.shape)[crosses]
        Ac = np.arcsin(np.maximum(test[crosses], -1.0))
        t = np.tan((a + np.broadcast_to(b, test.shape)[crosses]) / 2.0)
        los = 2.0 * np.arctan2(np.cos((Ac + B) / 2.0) * t, np.cos((Ac - B) / 2.0))
        A2 = PI - Ac
        aos = 2.0 * np.arctan2(np.cos((A2 + B) / 2.0) * t, np.cos((A2 - B) / 2.0))
        artest = np.zeros(test.shape)
        arc = np.abs(aos - los)
        artest[crosses] = np.where(arc > PI, TWOPI - arc, arc)
        arcrad = artest.sum(axis=1)
        cells[r] = arcrad / nrsteps / TWOPI * MINPERDAY
    return cells.reshape(len(incl), len(lat), len(b))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--height", required=True)
    parser.add_argument("--inclination", required=True)
    parser.add_argument("--step", type=float, default=1.0)
    parser.add_argument("--latitudes", default=LATITUDES)
    parser.add_argument("--elevations", default=ELEVATIONS)
    parser.add_argument("--format", choices=["csv"], default="csv")
    # A value may begin with "-" (a latitude of -90): each option and its value as one word.
    argv = ["%s=%s" % (argv[i], argv[i + 1]) if argv[i].startswith("--") and i + 1 < len(argv) else argv[i]
            for i in range(0, len(argv), 2)]
    args = parser.parse_args(argv)
    latitudes = values(args.latitudes)
    elevations = values(args.elevations)
    out = ["height_km,inclination_deg,step_deg,latitude_deg,elevation_deg,minutes_per_day,slant_range_km"]
    for height in values(args.height):
        ranges = slant_range(height, np.asarray(elevations))
        inclinations = values(args.inclination)
        cells = minutes_per_day(height, inclinations, args.step, latitudes, elevations)
        for o, inclination in enumerate(inclinations):
            head = "%r,%r,%r," % (height, inclination, args.step)
            for i, latitude in enumerate(latitudes):
                for j, elevation in enumerate(elevations):
                    out.append("%s%r,%r,%r,%r" % (head, latitude, elevation, cells[o, i, j], ranges[j]))
    sys.stdout.write("\r\n".join(out) + "\r\n")


if __name__ == "__main__":
    main(sys.argv[1:])
