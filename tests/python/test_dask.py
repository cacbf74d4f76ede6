# The Dask example (examples/dask_sweep.py): a sweep's shards computed on a
# cluster's worker processes and joined in order are one whole call's
# figures, bit for bit; the cluster it starts it closes, with every process
# of it, and a cluster it is given it leaves running.
import importlib
import os
import signal
import subprocess
import sys
import time

import numpy
import pytest

distributed = pytest.importorskip("distributed", reason="no dask.distributed (Debian: python3-distributed)")

import skycov  # noqa: E402
from conftest import same_bits  # noqa: E402

# Debian's dask.distributed starts its event loops in a way that its tornado
# deprecates.
pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")

FIGURES = ["minutes_per_day", "slant_range_km", "passes_per_day", "mean_pass_min", "longest_pass_min"]


@pytest.fixture(scope="module")
def example():
    source_dir = os.environ.get("SKYCOV_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
    path = os.path.join(source_dir, "examples", "dask_sweep.py")
    # The example, a script beside no package, imported from its folder.
    sys.path.insert(0, os.path.dirname(path))
    try:
        return importlib.import_module("dask_sweep")
    finally:
        sys.path.pop(0)


@pytest.fixture(scope="module")
def cluster():
    """A cluster of two worker processes, which import skycov from the
    PYTHONPATH that they inherit."""
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as started:
        yield started


def whole_sweep_of(example):
    return skycov.coverage(example.HEIGHTS, example.INCLINATIONS, example.LATITUDE, example.ELEVATION)


def group_ended(group, within):
    """Whether every process of the process group has ended, waiting at most
    `within` seconds."""
    until = time.monotonic() + within
    while True:
        try:
            os.killpg(group, 0)
        except ProcessLookupError:
            return True
        if time.monotonic() > until:
            return False
        time.sleep(0.05)


def test_the_example_joins_the_whole_sweep_and_closes_the_cluster_it_started(tmp_path, example):
    joined = tmp_path / "sweep.npz"
    # In a session of its own, the example leads a process group that holds
    # every process it starts, the workers among them.
    command = [sys.executable, example.__file__, "--shards", "5", "--output", str(joined)]
    run = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, cwd=tmp_path,
                           start_new_session=True)
    try:
        out, err = run.communicate(timeout=240)
        assert run.returncode == 0, err
        assert group_ended(run.pid, within=10), "processes of the example's cluster outlived it"
    finally:
        if not group_ended(run.pid, within=0):
            os.killpg(run.pid, signal.SIGKILL)
    whole = whole_sweep_of(example)
    minutes = whole.minutes_per_day[:, 0, 0]
    best = int(numpy.argmax(minutes))
    assert out == "4459 orbits in 5 shards on 2 workers: the best %d km at %d degrees (%.1f min/day)\n" % (
        whole.orbit_height_km[best],
        whole.orbit_inclination_deg[best],
        minutes[best],
    )
    with numpy.load(joined) as saved:
        assert sorted(saved.files) == ["heights_km", "inclinations_deg", "minutes_per_day", "slant_range_km"]
        for name in saved.files:
            assert same_bits(saved[name], getattr(whole, name)), name


def test_the_cluster_that_the_example_starts_is_closed_when_it_returns(example, monkeypatch, capsys):
    started = []

    class Recorded(distributed.LocalCluster):
        def __init__(self, *arguments, **options):
            super().__init__(*arguments, **options)
            started.append(self)

    monkeypatch.setattr(example, "LocalCluster", Recorded)
    example.main(["--shards", "2"])
    assert capsys.readouterr().out.startswith("4459 orbits in 2 shards on 2 workers: the best ")
    assert len(started) == 1
    assert started[0].status.name == "closed" and started[0].workers == {}


# (N, passes): one part, parts that differ by one orbit (12 in 5: 3, 3, 2, 2
# and 2), a part for each orbit.
@pytest.mark.parametrize("shards, passes", [(1, False), (5, True), (12, True)])
def test_the_shards_joined_on_the_workers_are_one_whole_call(example, cluster, shards, passes):
    heights, inclinations = [550.0, 800.0, 1200.0, 35786.0], [0.0, 53.0, 97.6]
    survey = dict(latitudes_deg=[-89.9, 0.0, 51.5], elevations_deg=[0.0, 10.0, 45.0], step_deg=2.0, passes=passes)
    with distributed.Client(cluster) as client:
        joined = example.sweep(client, shards, heights, inclinations, **survey)
    whole = skycov.coverage(heights, inclinations, **survey)
    want = [name for name in FIGURES if getattr(whole, name) is not None]
    assert sorted(joined) == sorted(want) and len(want) == (5 if passes else 2)
    for name in want:
        assert same_bits(joined[name], getattr(whole, name)), name


def test_the_example_given_a_scheduler_computes_on_its_workers_and_leaves_it_running(example, cluster, capsys):
    example.main(["--scheduler", cluster.scheduler_address, "--shards", "3"])
    assert capsys.readouterr().out.startswith("4459 orbits in 3 shards on 2 workers: the best ")
    assert cluster.status.name == "running"
    with distributed.Client(cluster) as client:
        assert len(client.scheduler_info()["workers"]) == 2
        assert client.submit(skycov.coverage, 800, 98, 42, 10, step_deg=5.0).result().orbits == range(1)
