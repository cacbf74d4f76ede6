# How a call runs: the scan without the interpreter's lock, on the threads
# asked for, none of them left behind; Ctrl-C ends a long scan at once with
# KeyboardInterrupt, its threads with it.
import hashlib
import os
import resource
import subprocess
import sys
import textwrap
import threading
import time

import numpy
import pytest

import skycov
from conftest import child_interpreter, interrupt, interruptible, run_beside


def task_count(pid="self"):
    return len(os.listdir("/proc/%s/task" % pid))


def settled(count, pid="self", within=1.0):
    """The process's threads, once they are `count` again or `within` seconds
    have gone: the scan's helpers end on their own once it stops."""
    until = time.monotonic() + within
    while task_count(pid) != count and time.monotonic() < until:
        time.sleep(0.001)
    return task_count(pid)


def test_the_scan_runs_without_the_lock_on_the_threads_asked_for():
    latitudes = numpy.linspace(-90, 90, 901)
    before = task_count()
    # The sound evaluation: a scan long enough to watch in every build.
    result, took, longest, most = run_beside(
        lambda: skycov.coverage(
            800, 98, latitudes, numpy.arange(0, 90, 5), step_deg=0.05, threads=4, evaluation="sound"
        )
    )
    assert took > 0.3, "the scan was too short to show anything (%.3f s)" % took
    # This thread went on while the other scanned: the lock was free.
    assert longest < 0.1, "this thread waited %.3f s in a scan of %.3f s" % (longest, took)
    # The calling thread and three helpers, gone once the scan is over.
    assert most == before + 4
    assert settled(before) == before
    assert result.minutes_per_day.shape == (1, 901, 18)


CHILD = textwrap.dedent(
    """
    import os, sys, time
    import numpy, skycov
    threads = lambda: len(os.listdir("/proc/self/task"))
    # The pole alone on one thread: how long the longest latitude takes here.
    started = time.monotonic()
    skycov.coverage(800, 98, 90.0, numpy.arange(0, 90, 5), step_deg=0.01, threads=1)
    latitude = time.monotonic() - started
    before = threads()
    print(before, latitude, flush=True)
    try:
        skycov.coverage(800, 98, numpy.linspace(-90, 90, 1801), numpy.arange(0, 90, 5), step_deg=0.01, threads=4)
        print("finished", flush=True)
    except KeyboardInterrupt:
        caught = time.monotonic()
        until = caught + 1.0
        while threads() != before and time.monotonic() < until:
            time.sleep(0.001)
        print("interrupted", caught, threads(), flush=True)
    """
)


def test_ctrl_c_stops_a_long_scan_at_once_and_leaves_no_thread():
    with child_interpreter(CHILD) as child:
        words = child.stdout.readline().split()
        before, latitude = int(words[0]), float(words[1])
        # In mid-scan: its helpers have started, and it has gone on a while
        # (the whole scan takes some tens of seconds).
        until = time.monotonic() + 30
        while task_count(child.pid) <= before and time.monotonic() < until:
            time.sleep(0.001)
        time.sleep(0.2)
        sent, words = interrupt(child)
    assert words[0] == "interrupted"
    caught, threads = float(words[1]), int(words[2])
    # It comes within a few milliseconds natively (the scan looks for signals
    # every 10 ms), and at most twice a latitude's time where a latitude is a
    # unit of the threads (the docstring's promise); the bound leaves room for
    # a loaded machine, and the sanitizers' runtime (preloaded) makes every
    # block several times slower.
    bound = (1.0 if "LD_PRELOAD" in os.environ else 0.1) + 3 * latitude
    assert caught - sent < bound, "KeyboardInterrupt came %.3f s after SIGINT" % (caught - sent)
    assert threads == before


# A scan of latitudes at a fine step, where each latitude is a whole unit of
# the scan's threads: the interpreter's handlers run between latitudes.
FINE = textwrap.dedent(
    """
    import os, signal, sys, threading, time
    import numpy, skycov
    threads = lambda: len(os.listdir("/proc/self/task"))
    step = float(sys.argv[1])
    # The pole alone on one thread: how long the longest latitude takes here,
    # in the sound evaluation, whose scan outlasts the signals below in every
    # build.
    started = time.monotonic()
    skycov.coverage(800, 98, 90.0, step_deg=step, threads=1, evaluation="sound")
    latitude = time.monotonic() - started
    for delay in (0.05, 0.3, 0.55):
        before, sent = threads(), []
        def interrupt():
            time.sleep(delay)
            sent.append(time.monotonic())
            os.kill(os.getpid(), signal.SIGINT)
        sender = threading.Thread(target=interrupt)
        sender.start()
        try:
            skycov.coverage(800, 98, numpy.linspace(-90, 90, 181), step_deg=step, threads=4, evaluation="sound")
            print("finished", flush=True)
            sys.exit()
        except KeyboardInterrupt:
            caught = time.monotonic()
        sender.join()
        while threads() != before and time.monotonic() < caught + 10:
            time.sleep(0.0005)
        print(latitude, caught - sent[0], time.monotonic() - caught, threads() - before, flush=True)
    """
)


def test_ctrl_c_at_a_fine_step_comes_within_a_latitudes_scan():
    # As the docstring says: within some 10 ms of the signal or twice the
    # time a thread takes for a latitude near a pole; the threads end within
    # that time. The whole scan takes some 30 such latitudes' time on 4
    # threads.
    done = subprocess.run([sys.executable, "-c", FINE, "0.002"], capture_output=True, text=True, timeout=120,
                          preexec_fn=interruptible)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.split("\n")[:-1]
    assert len(lines) == 3 and "finished" not in lines, done.stdout
    for line in lines:
        latitude, interrupted, ended, left = (float(word) for word in line.split())
        # The docstring's twice the time of a latitude, and room for a
        # loaded machine.
        bound = 3 * latitude + 0.1
        assert interrupted < bound, "KeyboardInterrupt %.3f s after SIGINT, a latitude %.3f s" % (interrupted, latitude)
        assert ended < bound, "the threads ended %.3f s after KeyboardInterrupt, a latitude %.3f s" % (ended, latitude)
        assert left == 0


# A sweep asked of 1024 threads in an interpreter started under a limit on
# its address space (ulimit -v) of some 80 MB more than it holds once it has
# imported the module: it gives the cells of the same sweep without the
# limit, on fewer threads, or raises MemoryError.
SWEEP = "numpy.linspace(300, 1500, 50), [0, 53, 98], numpy.linspace(-90, 90, 181), step_deg=1, passes=True"
LIMITED = textwrap.dedent(
    """
    import hashlib
    try:
        import numpy, skycov
        result = skycov.coverage(%s, threads=1024)
        figures = [result.minutes_per_day, result.passes_per_day, result.mean_pass_min, result.longest_pass_min]
        print(hashlib.sha256(b"".join(f.tobytes() for f in figures)).hexdigest())
    except MemoryError:
        print("MemoryError")
    """
    % SWEEP
)
HELD = "import resource, numpy, skycov; print(int(open('/proc/self/statm').read().split()[0]) * resource.getpagesize())"


def test_a_limit_on_the_address_space_leaves_the_interpreter_alive():
    if "LD_PRELOAD" in os.environ:
        pytest.skip("the sanitizers' runtime reserves more address space than any limit leaves")
    result = eval("skycov.coverage(%s)" % SWEEP)
    figures = [result.minutes_per_day, result.passes_per_day, result.mean_pass_min, result.longest_pass_min]
    want = hashlib.sha256(b"".join(f.tobytes() for f in figures)).hexdigest()
    held = int(subprocess.run([sys.executable, "-c", HELD], capture_output=True, text=True, check=True).stdout)
    # Where glibc ended the interpreter (a thread that found no memory for
    # its thread-local data) in most runs at some limits, in few at others.
    for megabytes in range(78, 90, 2):
        limit = held + megabytes * 1000000
        done = subprocess.run([sys.executable, "-c", LIMITED], capture_output=True, text=True, timeout=120,
                              preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit)))
        assert (done.returncode, done.stderr) == (0, ""), "%d MB over %d: %s" % (megabytes, held, done.stderr)
        assert done.stdout.strip() in (want, "MemoryError"), megabytes


def test_calls_from_threads_at_once_give_the_cells_of_calls_one_after_the_other():
    orbits = [(550, 53), (800, 98), (1200, 0), (35786, 0.1)]
    survey = dict(latitudes_deg=numpy.linspace(-89.5, 89.5, 60), elevations_deg=[0, 20, 45], step_deg=0.25)
    alone = [skycov.coverage(h, i, passes=True, **survey) for h, i in orbits]
    together = [None] * len(orbits)

    def scan(k):
        together[k] = skycov.coverage(*orbits[k], passes=True, threads=3, **survey)

    callers = [threading.Thread(target=scan, args=(k,)) for k in range(len(orbits))]
    for caller in callers:
        caller.start()
    for caller in callers:
        caller.join()
    for want, got in zip(alone, together):
        for name in ("minutes_per_day", "slant_range_km", "passes_per_day", "mean_pass_min", "longest_pass_min"):
            assert numpy.array_equal(getattr(got, name), getattr(want, name), equal_nan=True), name
