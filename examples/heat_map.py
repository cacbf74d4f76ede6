#!/usr/bin/env python3
"""Which orbit serves a station best: minutes per day above 10 degrees, seen
from 51.5 N (London), for every height from 300 to 1500 km and every
inclination, drawn as a heat map with matplotlib.

    python3 examples/heat_map.py [PICTURE]   (default: heat_map.png)

Without a display, set MPLBACKEND=Agg.
"""
import sys

import matplotlib.pyplot as plt
import numpy

import skycov

LATITUDE, ELEVATION = 51.5, 10.0


def main(picture="heat_map.png"):
    heights = numpy.arange(300, 1501, 25)
    inclinations = numpy.arange(0, 181, 2)
    # A step of 1 for a look at 4459 orbits (every cell within 0.08 min/day of
    # its fine-step limit); 0.1 for figures to keep.
    result = skycov.coverage(heights, inclinations, LATITUDE, ELEVATION, step_deg=1)
    # (orbit, latitude, elevation) -> (height, inclination)
    minutes = result.minutes_per_day[:, 0, 0].reshape(len(heights), len(inclinations))

    figure, axes = plt.subplots(figsize=(8, 5), layout="constrained")
    mesh = axes.pcolormesh(inclinations, heights, minutes, cmap="viridis", shading="nearest")
    lines = axes.contour(inclinations, heights, minutes, levels=range(20, int(minutes.max()) + 1, 20), colors="white")
    axes.clabel(lines, fmt="%d", fontsize=8)
    best = numpy.unravel_index(numpy.argmax(minutes), minutes.shape)
    axes.plot(inclinations[best[1]], heights[best[0]], "r*", markersize=12, label="most: %.1f min/day at %d km, %d°"
              % (minutes[best], heights[best[0]], inclinations[best[1]]))
    axes.legend(loc="lower right")
    axes.set_xlabel("inclination (degrees)")
    axes.set_ylabel("height (km)")
    axes.set_title("Minutes per day above %g° seen from latitude %g°" % (ELEVATION, LATITUDE))
    figure.colorbar(mesh, ax=axes, label="minutes per day")
    figure.savefig(picture, dpi=100)
    print("%s: %d orbits, the best %d km at %d degrees (%.1f min/day)" % (
        picture, len(heights) * len(inclinations), heights[best[0]], inclinations[best[1]], minutes[best]))


if __name__ == "__main__":
    main(*sys.argv[1:])
