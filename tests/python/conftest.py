# What the tests of the Python module share: the program of the same build
# (SKYCOV_BINARY, set by ctest), run with options, its CSV read back, and
# doubles compared bit for bit.
import contextlib
import csv
import io
import math
import os
import signal
import subprocess
import sys
import threading
import time

import numpy
import pytest


def binary():
    path = os.environ.get("SKYCOV_BINARY")
    if not path:
        pytest.fail("SKYCOV_BINARY names no program: run the tests with ctest, which sets it")
    return path


def run_program(*arguments):
    """The program's run with these options: (status, stdout, stderr)."""
    done = subprocess.run([binary(), *map(str, arguments)], capture_output=True, text=True)
    return done.returncode, done.stdout, done.stderr


def read_csv(text):
    """The program's CSV as its header and its columns of floats (an empty
    field, a duration that is none, as NaN): every number reads back as the
    double that was written, since the CSV has the shortest digits of each."""
    rows = list(csv.reader(io.StringIO(text, newline="")))
    header, records = rows[0], rows[1:]
    columns = {}
    for i, name in enumerate(header):
        columns[name] = [float(record[i]) if record[i] else math.nan for record in records]
    return header, columns


def same_bits(got, want):
    """Equal doubles, bit for bit: a NaN only where a NaN is wanted."""
    got, want = numpy.asarray(got, dtype=numpy.float64), numpy.asarray(want, dtype=numpy.float64)
    return got.shape == want.shape and numpy.array_equal(got.view(numpy.uint64), want.view(numpy.uint64))


def listed(values):
    """A number or a sequence of numbers as the program's LIST."""
    return ",".join(map(str, values)) if isinstance(values, (list, tuple)) else str(values)


def program_csv(height, inclination, latitudes, elevations, step, passes, shard=None):
    """The program's CSV of an orbit, or of a sweep (heights and inclinations
    as lists), or of its shard (K, N)."""
    arguments = ["--height", listed(height), "--inclination", listed(inclination), "--step", step, "--format", "csv"]
    arguments += ["--latitudes", listed(latitudes), "--elevations", listed(elevations)]
    if passes:
        arguments.append("--passes")
    if shard is not None:
        arguments += ["--shard", "%d/%d" % shard]
    status, out, err = run_program(*arguments)
    assert status == 0 and err == "", err
    return read_csv(out)


def run_beside(call):
    """call() on a thread of its own while this one wakes every millisecond:
    its result, the seconds it took, this thread's longest wait between two
    wakings (short while the call leaves the interpreter's lock free) and
    the most threads the process had meanwhile."""
    finished = threading.Event()
    results = []

    def calling():
        results.append(call())
        finished.set()

    caller = threading.Thread(target=calling)
    started = time.monotonic()
    caller.start()
    most, longest, last = 0, 0.0, time.monotonic()
    while not finished.is_set():
        most = max(most, len(os.listdir("/proc/self/task")))
        now = time.monotonic()
        longest = max(longest, now - last)
        last = now
        time.sleep(0.001)
    caller.join()
    return results[0], time.monotonic() - started, longest, most


def interruptible():
    """Before the child's interpreter starts: SIGINT back to its default, so
    that the interpreter raises KeyboardInterrupt on it even where the tests
    were started with SIGINT ignored (a shell's background job)."""
    signal.signal(signal.SIGINT, signal.SIG_DFL)


@contextlib.contextmanager
def child_interpreter(script, *arguments):
    """An interpreter running the script with the arguments, its standard
    output a pipe of text; killed at the end if it is still running."""
    child = subprocess.Popen([sys.executable, "-c", script, *map(str, arguments)], stdout=subprocess.PIPE, text=True,
                             preexec_fn=interruptible)
    try:
        yield child
    finally:
        child.kill()


def interrupt(child):
    """SIGINT to the child: the moment it was sent and the words of the
    child's next line, once the child has ended with status 0."""
    sent = time.monotonic()
    child.send_signal(signal.SIGINT)
    words = child.stdout.readline().split()
    assert child.wait(timeout=30) == 0
    return sent, words


@pytest.fixture
def source_dir():
    return os.environ.get("SKYCOV_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
