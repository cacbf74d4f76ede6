# The pass list of the module (skycov.passes) is the program's --pass-list,
# bit for bit: a table of calls against the program's CSV (one satellite and
# Walker patterns, two-body and J2 motion, several latitudes, elevations and
# station longitudes, a sweep's shard, a station out of reach, a window
# shorter than a revolution); the DataFrame is that CSV; the values the
# command line refuses are ValueErrors with its reasons; the list is bounded
# by max_passes, made without the interpreter's lock and stopped by Ctrl-C.
import ast
import csv
import inspect
import io
import os
import re
import textwrap
import time

import numpy
import pytest

import skycov
from conftest import child_interpreter, interrupt, listed, run_beside, run_program, same_bits

WHOLE_COLUMNS = ("satellite", "plane", "slot")


def program_passes(heights, inclinations, options):
    """The program's pass list: its header and its columns, the whole
    numbers as ints and the rest as the doubles written."""
    arguments = ["--height", listed(heights), "--inclination", listed(inclinations)]
    status, out, err = run_program(*arguments, *options, "--pass-list", "--format", "csv")
    assert (status, err) == (0, ""), err
    rows = list(csv.reader(io.StringIO(out, newline="")))
    header, records = rows[0], rows[1:]
    columns = {}
    for i, name in enumerate(header):
        read = int if name in WHOLE_COLUMNS else float
        columns[name] = [read(record[i]) for record in records]
    return header, columns


def same_list(got, header, want):
    """The module's columns are the program's: the same names in the same
    order, the satellites as int64, every figure the same double."""
    assert list(got) == header == list(skycov.PASS_COLUMNS)
    for name in header:
        column = numpy.asarray(got[name])
        if name in WHOLE_COLUMNS:
            assert column.dtype == numpy.int64, name
            assert column.tolist() == want[name], name
        else:
            assert column.dtype == numpy.float64, name
            assert same_bits(column, want[name]), name


# (heights, inclinations, the call's arguments beyond the orbit, the
# program's options for them).
CASES = [
    # One satellite with J2, stations north and south, three elevations.
    (
        550.0,
        53.0,
        {"latitudes_deg": [51.5, -20.0], "elevations_deg": [0.0, 10.0, 30.0], "station_longitudes": [-10, 100],
         "days": 1.5},
        ["--latitudes", "51.5,-20", "--elevations", "0,10,30", "--station-longitude", "-10,100", "--days", "1.5"],
    ),
    # Two-body motion, near-polar and retrograde, a station by the pole.
    (
        800.0,
        98.6,
        {"latitudes_deg": 89.9, "elevations_deg": [5, 45], "station_longitudes": 250, "days": 1, "j2": False,
         "node_longitude": 33},
        ["--latitudes", "89.9", "--elevations", "5,45", "--station-longitude", "250", "--days", "1", "--no-j2",
         "--node-longitude", "33"],
    ),
    # A Walker pattern over evenly spaced station longitudes.
    (
        700.0,
        140.0,
        {"latitudes_deg": [-34.0, 0.0], "elevations_deg": [0.0, 20.0], "walker": (6, 3, 1), "longitudes": 3,
         "days": 0.5},
        ["--latitudes", "-34,0", "--elevations", "0,20", "--walker", "6/3/1", "--longitudes", "3", "--days", "0.5"],
    ),
    # The program's survey and its 36 longitudes, a medium orbit's pattern.
    (20200.0, 55.0, {"walker": [3, 3, 2], "days": 0.5}, ["--walker", "3/3/2", "--days", "0.5"]),
    # A window shorter than a revolution that opens in a pass.
    (
        550.0,
        53.0,
        {"latitudes_deg": 0.0, "elevations_deg": 10, "station_longitudes": [0, 2], "days": 0.03},
        ["--latitudes", "0", "--elevations", "10", "--station-longitude", "0,2", "--days", "0.03"],
    ),
    # A sweep's second part of three, listed orbit by orbit.
    (
        [550.0, 1200.0],
        [53.0, 87.9],
        {"latitudes_deg": 51.5, "elevations_deg": 10, "station_longitudes": [0, 180], "days": 0.5, "shard": (2, 3)},
        ["--latitudes", "51.5", "--elevations", "10", "--station-longitude", "0,180", "--days", "0.5", "--shard",
         "2/3"],
    ),
    # A station beyond the orbit's reach: 550 km at 53 degrees sees no more
    # than some 75 degrees of latitude at the horizon.
    (
        550.0,
        53.0,
        {"latitudes_deg": [89.0, -80.0], "elevations_deg": 0, "walker": (4, 2, 1), "days": 2},
        ["--latitudes", "89,-80", "--elevations", "0", "--walker", "4/2/1", "--days", "2"],
    ),
]


@pytest.mark.parametrize("heights, inclinations, arguments, options", CASES)
def test_every_pass_is_the_programs(heights, inclinations, arguments, options):
    got = skycov.passes(heights, inclinations, **arguments)
    header, want = program_passes(heights, inclinations, options)
    same_list(got, header, want)
    frame = skycov.passes(heights, inclinations, as_frame=True, **arguments)
    same_list({name: frame[name].to_numpy() for name in frame.columns}, header, want)


def test_the_cases_hold_passes_and_the_station_out_of_reach_none():
    # The table above means something: its lists are not empty but where no
    # pass can be.
    counts = [len(skycov.passes(h, i, **arguments)["start_min"]) for h, i, arguments, _ in CASES]
    assert all(count > 0 for count in counts[:-1]), counts
    assert counts[-1] == 0
    empty = skycov.passes(*CASES[-1][:2], as_frame=True, **CASES[-1][2])
    assert list(empty.columns) == list(skycov.PASS_COLUMNS) and len(empty) == 0


def test_a_station_always_in_sight_has_one_pass_the_window_long():
    # From the equator under a geostationary satellite at the horizon: the
    # visibility circle's radius, some 81 degrees, reaches every station
    # within 81 degrees of longitude; 100 degrees away is beyond it.
    days = 1.25
    got = skycov.passes(35786, 0, 0.0, 0.0, station_longitudes=[0, 45, -80, 100], days=days, j2=False)
    assert got["station_longitude_deg"].tolist() == [0.0, 45.0, -80.0]
    assert (got["start_min"] == 0).all() and (got["end_min"] == days * 1440).all()
    assert (got["duration_min"] == days * 1440).all()
    # The satellite over the station's meridian at the zenith, lower with
    # the longitude's difference.
    assert got["highest_elevation_deg"][0] == pytest.approx(90, abs=1e-6)
    assert 0 < got["highest_elevation_deg"][2] < got["highest_elevation_deg"][1] < 90


def test_the_defaults_are_the_programs():
    got = skycov.passes(550, 53, 51.5, 10, days=0.5)
    header, want = program_passes(550, 53, ["--latitudes", "51.5", "--elevations", "10", "--days", "0.5"])
    same_list(got, header, want)
    # The 36 longitudes are those every 10 degrees from 0.
    listed_longitudes = skycov.passes(550, 53, 51.5, 10, station_longitudes=range(0, 360, 10), days=0.5)
    assert all(same_bits(got[name], listed_longitudes[name]) for name in skycov.PASS_COLUMNS)
    assert len(set(got["station_longitude_deg"].tolist())) > 10
    for none in ({"days": None}, {"walker": None}, {"j2": None}, {"node_longitude": None}):
        other = skycov.passes(550, 53, 51.5, 10, station_longitudes=0, **none)
        default = skycov.passes(550, 53, 51.5, 10, station_longitudes=0)
        assert all(same_bits(other[name], default[name]) for name in skycov.PASS_COLUMNS), none


def test_the_docstring_and_the_stub_name_every_argument_with_its_default():
    signature = inspect.signature(skycov.passes)
    text = skycov.passes.__doc__
    # Each argument opens an entry of the docstring's table, alone or among
    # others ("      height_km, inclination_deg, ...  the orbits").
    table = text.split("\n    Arguments", 1)[1].split("\n    Returns", 1)[0]
    entries = re.findall(r"\n      ((?:\w+, )*\w+)  ", table)
    named = [name for entry in entries for name in entry.split(", ")]
    assert sorted(named) == sorted(signature.parameters)
    stub_path = os.path.join(os.path.dirname(skycov.__file__), "__init__.pyi")
    stub = ast.parse(open(stub_path).read())
    (function,) = [node for node in stub.body if isinstance(node, ast.FunctionDef) and node.name == "passes"]
    arguments = function.args
    defaults = [inspect.Parameter.empty] * (len(arguments.args) - len(arguments.defaults))
    defaults += [ast.literal_eval(d) for d in arguments.defaults]
    assert [(a.arg, d) for a, d in zip(arguments.args, defaults)] == [
        (p.name, p.default) for p in signature.parameters.values()
    ]


def test_max_passes_bounds_the_list():
    arguments = {"station_longitudes": [0, 90], "days": 2}
    count = len(skycov.passes(550, 53, 51.5, 10, **arguments)["start_min"])
    assert count > 10
    assert len(skycov.passes(550, 53, 51.5, 10, max_passes=count, **arguments)["start_min"]) == count
    with pytest.raises(ValueError) as refused:
        skycov.passes(550, 53, 51.5, 10, max_passes=count - 1, **arguments)
    assert str(refused.value) == (
        "max_passes: the list holds more than %d passes; ask for fewer days, satellites, latitudes, elevations, "
        "station longitudes or orbits, or a larger max_passes (at most 100000000)" % (count - 1)
    )


# (the call's arguments, the argument named in its message, the program's
# options for the same value, the reason both give after the name).
REFUSED_LIKE_THE_PROGRAM = [
    ({"height_km": -1}, "height_km", "--height", ["--height", "-1"], "-1 is not above 0"),
    ({"inclination_deg": [53, 180.5]}, "inclination_deg[1]", "--inclination", ["--inclination", "180.5"],
     "180.5 is above 180"),
    ({"latitudes_deg": 90.5}, "latitudes_deg", "--latitudes", ["--latitudes", "90.5"], "90.5 is above 90"),
    ({"elevations_deg": [10, 90]}, "elevations_deg[1]", "--elevations", ["--elevations", "90"], "90 is not below 90"),
    ({"days": -1}, "days", "--days", ["--days", "-1"], "-1 is not above 0"),
    ({"days": 3650.5}, "days", "--days", ["--days", "3650.5"], "3650.5 is above 3650"),
    ({"walker": (24, 5, 1)}, "walker", "--walker", ["--walker", "24/5/1"], "24/5/1: T is not divisible by P"),
    ({"walker": (1001, 1, 0)}, "walker", "--walker", ["--walker", "1001/1/0"], "1001/1/0: T is above 1000"),
    ({"walker": (4, 2, 2)}, "walker", "--walker", ["--walker", "4/2/2"], "4/2/2: F is not below P"),
    ({"longitudes": 3601}, "longitudes", "--longitudes", ["--longitudes", "3601"], "3601 is above 3600"),
    ({"station_longitudes": [10, 360.5]}, "station_longitudes[1]", "--station-longitude",
     ["--station-longitude", "10,360.5"], "360.5 is above 360"),
    ({"node_longitude": -180.5}, "node_longitude", "--node-longitude", ["--node-longitude", "-180.5"],
     "-180.5 is below -180"),
    ({"shard": (3, 2)}, "shard", "--shard", ["--shard", "3/2"], "3/2: K is above N"),
    ({"height_km": 9e-14}, "height_km", "--height", ["--height", "9e-14"],
     "9e-14 is too low: below about 9.4e-14 km the model's slant range has no value"),
]


@pytest.mark.parametrize("changes, name, option, options, reason", REFUSED_LIKE_THE_PROGRAM)
def test_a_value_the_program_refuses_is_a_value_error_with_its_reason(changes, name, option, options, reason):
    arguments = dict({"height_km": 550, "inclination_deg": 53}, **changes)
    with pytest.raises(ValueError) as refused:
        skycov.passes(**arguments)
    assert str(refused.value) == "%s: %s" % (name, reason)
    command = []
    if "--height" not in options:
        command += ["--height", "550"]
    if "--inclination" not in options:
        command += ["--inclination", "53"]
    status, out, err = run_program(*command, *options, "--pass-list", "--format", "csv")
    assert (status, out, err) == (64, "", "skycov: %s: %s\nTry 'skycov --help'.\n" % (option, reason))


def test_a_sweep_beyond_one_runs_orbits_is_refused_as_the_program_refuses_it():
    heights, inclinations = "100:1300:1", "0:180:1"  # 1201 x 181 orbits
    status, out, err = run_program("--height", heights, "--inclination", inclinations, "--pass-list", "--format", "csv")
    assert (status, out) == (64, "")
    assert err.startswith("skycov: --height and --inclination make 217381 orbits (1201 x 181), more than the 100000 ")
    with pytest.raises(ValueError) as refused:
        skycov.passes(numpy.arange(100, 1301), numpy.arange(0, 181), 51.5, 10, days=0.01)
    assert str(refused.value) == (
        "height_km and inclination_deg make 217381 orbits (1201 x 181), more than the 100000 of one call; split the "
        "sweep with shard=(K, N), N at least 3"
    )
    with pytest.raises(ValueError) as refused:
        skycov.passes(numpy.arange(100, 1301), numpy.arange(0, 181), 51.5, 10, days=0.01, shard=(2, 2))
    assert str(refused.value) == (
        "shard: 2/2: parts of up to 108691 of the 217381 orbits, more than the 100000 of one call; use N of at least 3"
    )
    status, _, err = run_program("--height", heights, "--inclination", inclinations, "--shard", "2/2", "--pass-list",
                                 "--format", "csv")
    assert status == 64 and err.startswith("skycov: --shard: 2/2: parts of up to 108691 of the 217381 orbits, more ")


@pytest.mark.parametrize(
    "changes, error, message",
    [
        ({"max_passes": 0}, ValueError, "max_passes: 0 is below 1"),
        ({"max_passes": 10**8 + 1}, ValueError, "max_passes: 100000001 is above 100000000"),
        ({"max_passes": 1e6}, TypeError, "max_passes must be a whole number, not float"),
        ({"as_frame": 1}, TypeError, "as_frame must be True or False, not int"),
        ({"j2": "no"}, TypeError, "j2 must be True or False, not str"),
        ({"days": "3"}, TypeError, "days must be a number, not str"),
        ({"walker": "24/3/1"}, TypeError, "walker must be None or a triple (T, P, F) of whole numbers, not str"),
        ({"station_longitudes": "0,90"}, TypeError,
         "station_longitudes must be a number or a sequence of numbers, not str"),
        ({"longitudes": 4, "station_longitudes": [0]}, ValueError,
         "longitudes and station_longitudes: give one of them, not both"),
        ({"station_longitudes": []}, ValueError, "station_longitudes: an empty sequence has no longitudes"),
        ({"latitudes_deg": []}, ValueError, "latitudes_deg: an empty sequence has no latitudes"),
    ],
)
def test_arguments_beyond_the_options_forms_are_refused_before_anything_is_computed(changes, error, message):
    with pytest.raises(error) as refused:
        skycov.passes(550, 53, **dict({"days": 3650, "walker": (1000, 10, 1)}, **changes))
    assert str(refused.value) == message


def test_the_list_is_made_without_the_lock_on_the_calling_thread():
    before = len(os.listdir("/proc/self/task"))
    result, took, longest, most = run_beside(lambda: skycov.passes(550, 53, 51.5, 10, walker=(24, 3, 1), days=30))
    assert took > 0.2, "the list was too short to show anything (%.3f s)" % took
    assert longest < 0.1, "this thread waited %.3f s in a list of %.3f s" % (longest, took)
    assert most == before + 1  # the calling thread, no helper
    assert len(result["start_min"]) > 100000


CHILD = textwrap.dedent(
    """
    import sys, time
    import skycov
    print("started", flush=True)
    try:
        skycov.passes(550, 53, float(sys.argv[1]), [0, 10], walker=(1000, 10, 1), longitudes=3600, days=3650,
                      max_passes=100000000)
        print("finished", flush=True)
    except KeyboardInterrupt:
        print("interrupted", time.monotonic(), flush=True)
    """
)


# A list that finds passes, and one out of reach that finds none while it
# goes through its satellites' searches: both take minutes whole.
@pytest.mark.parametrize("latitude", [51.5, 89.9])
def test_ctrl_c_stops_a_long_list_at_once(latitude):
    with child_interpreter(CHILD, latitude) as child:
        assert child.stdout.readline() == "started\n"
        time.sleep(0.3)
        sent, words = interrupt(child)
    assert words[0] == "interrupted"
    bound = 1.0 if "LD_PRELOAD" in os.environ else 0.1
    assert float(words[1]) - sent < bound, "KeyboardInterrupt came %.3f s after SIGINT" % (float(words[1]) - sent)
