#!/usr/bin/env python3
"""A sweep of orbits in shards on a Dask cluster: minutes per day above 10
degrees seen from 51.5 N (London), for heights from 300 to 1500 km and every
inclination. Each task computes one shard, skycov.coverage(..., shard=(k, n)),
on a worker; the parts, joined along the orbit axis in the order of k, are
the figures of the whole sweep, bit for bit.

    python3 examples/dask_sweep.py [--scheduler ADDRESS] [--shards N] [--output FILE.npz]

Without --scheduler it starts a LocalCluster of two worker processes on this
machine and closes it at the end. With it, it connects to the scheduler of a
cluster started elsewhere (`dask scheduler` and `dask worker ADDRESS` on the
cluster's machines, or a job queue's cluster) and leaves that cluster as it
was. The workers must import skycov: from a pip install, or the build tree on
their PYTHONPATH (a LocalCluster's workers inherit this process's). Needs
dask.distributed (Debian: python3-distributed).
"""
import argparse

import numpy
from distributed import Client, LocalCluster

import skycov

HEIGHTS = numpy.arange(300, 1501, 25)
INCLINATIONS = numpy.arange(0, 181, 2)
LATITUDE, ELEVATION = 51.5, 10.0
FIGURES = ("minutes_per_day", "slant_range_km", "passes_per_day", "mean_pass_min", "longest_pass_min")


def sweep(client, shards, heights, inclinations, **arguments):
    """The figures of every orbit of the sweep (a dict of arrays shaped
    (orbit, latitude, elevation), as skycov.coverage gives them), computed in
    `shards` parts on the client's workers; `arguments` are those of
    skycov.coverage but the orbits and the shard."""
    tasks = [
        client.submit(skycov.coverage, heights, inclinations, shard=(k, shards), **arguments)
        for k in range(1, shards + 1)
    ]
    parts = client.gather(tasks)
    # Each part's orbits follow the previous part's, and the last ends the sweep.
    end = 0
    for part in parts:
        if part.orbits.start != end:
            raise RuntimeError("shard %d/%d holds orbits %r, not from %d on" % (*part.shard, part.orbits, end))
        end = part.orbits.stop
    if end != len(heights) * len(inclinations):
        raise RuntimeError("the shards hold %d orbits of %d" % (end, len(heights) * len(inclinations)))
    return {
        name: numpy.concatenate([getattr(part, name) for part in parts])
        for name in FIGURES
        if getattr(parts[0], name) is not None
    }


def report(client, shards, output):
    figures = sweep(client, shards, HEIGHTS, INCLINATIONS, latitudes_deg=LATITUDE, elevations_deg=ELEVATION)
    minutes = figures["minutes_per_day"][:, 0, 0].reshape(len(HEIGHTS), len(INCLINATIONS))
    best = numpy.unravel_index(numpy.argmax(minutes), minutes.shape)
    workers = len(client.scheduler_info()["workers"])
    print("%d orbits in %d shards on %d worker%s: the best %d km at %d degrees (%.1f min/day)" % (
        minutes.size, shards, workers, "" if workers == 1 else "s", HEIGHTS[best[0]], INCLINATIONS[best[1]],
        minutes[best]))
    if output:
        numpy.savez(output, heights_km=HEIGHTS, inclinations_deg=INCLINATIONS, **figures)


def main(argv=None):
    parser = argparse.ArgumentParser(description="A sweep of orbits in shards on a Dask cluster.")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="the scheduler of a running cluster (default: start a LocalCluster of 2 workers)")
    parser.add_argument("--shards", type=int, default=8, metavar="N", help="parts of the sweep (default 8)")
    parser.add_argument("--output", metavar="FILE.npz", help="also save the joined figures to FILE.npz")
    args = parser.parse_args(argv)
    if args.shards < 1:
        parser.error("--shards: %d is below 1" % args.shards)
    if args.scheduler:
        with Client(args.scheduler) as client:
            report(client, args.shards, args.output)
        return
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        with Client(cluster) as client:
            report(client, args.shards, args.output)


if __name__ == "__main__":
    main()
