# The time-domain figures of the module (revisit=True) are the program's
# --revisit figures, bit for bit: a table of calls against the program's CSV
# (two-body and J2 motion, a Walker pattern, station longitudes, a sweep and
# its shard, with the pass figures); the DataFrame is that CSV; the values the
# command line refuses are ValueErrors with its reasons, and the arguments of
# the window need revisit=True.
import math
import pickle

import numpy
import pytest

import skycov
from conftest import listed, read_csv, run_program, same_bits

LATITUDES = [-51.5, 0.0, 34.0, 64.0, 89.0]
ELEVATIONS = [0.0, 10.0, 30.0]

# (the call's arguments beyond the orbit, the program's options for them).
WINDOWS = [
    ({"days": 2, "j2": False, "longitudes": 5}, ["--days", "2", "--no-j2", "--longitudes", "5"]),
    ({"days": 3.5, "longitudes": 7}, ["--days", "3.5", "--longitudes", "7"]),
    (
        {"days": 1, "j2": True, "walker": (6, 3, 1), "longitudes": 3},
        ["--days", "1", "--walker", "6/3/1", "--longitudes", "3"],
    ),
    (
        {"days": 2, "station_longitudes": [-120.5, 0, 359], "node_longitude": -40.25},
        ["--days", "2", "--station-longitude", "-120.5,0,359", "--node-longitude", "-40.25"],
    ),
    (
        {"days": 0.01, "walker": [4, 4, 3], "station_longitudes": 12.5},
        ["--days", "0.01", "--walker", "4/4/3", "--station-longitude", "12.5"],
    ),
]

# (heights, inclinations): an orbit of the LEO, a retrograde sweep, GEO
# over the equator.
ORBITS = [(550.0, 53.0), ([700.0, 1200.0], [98.19, 87.9]), (35786.0, 0.0)]


def program(heights, inclinations, options, passes=False, shard=None):
    arguments = ["--height", listed(heights), "--inclination", listed(inclinations), "--step", "2"]
    arguments += ["--latitudes", listed(LATITUDES), "--elevations", listed(ELEVATIONS), "--revisit", "--format", "csv"]
    arguments += options + (["--passes"] if passes else []) + (["--shard", "%d/%d" % shard] if shard else [])
    status, out, err = run_program(*arguments)
    assert (status, err) == (0, ""), err
    return read_csv(out)


def revisit_call(heights, inclinations, window, **more):
    arguments = dict(window, **more)
    return skycov.coverage(heights, inclinations, LATITUDES, ELEVATIONS, step_deg=2, revisit=True, **arguments)


@pytest.mark.parametrize("heights, inclinations", ORBITS)
@pytest.mark.parametrize("window, options", WINDOWS)
def test_every_time_domain_figure_is_the_programs(heights, inclinations, window, options):
    result = revisit_call(heights, inclinations, window)
    header, want = program(heights, inclinations, options)
    shape = result.minutes_per_day.shape
    assert shape[1:] == (len(LATITUDES), len(ELEVATIONS))
    revisit_columns = [name for name in header if name in skycov.REVISIT_FIGURES]
    assert revisit_columns == list(skycov.REVISIT_FIGURES)
    for name in ["minutes_per_day", "slant_range_km"] + revisit_columns:
        got = getattr(result, name)
        assert got.dtype == numpy.float64 and got.shape == shape, name
        assert same_bits(got.reshape(-1), want[name]), name
    frame = result.to_dataframe()
    assert list(frame.columns) == header
    for name in header:
        assert same_bits(frame[name].to_numpy(), want[name]), name


def test_with_the_pass_figures_and_in_shards_the_figures_are_the_programs():
    heights, inclinations = [550.0, 800.0, 1200.0], [53.0, 97.6]
    window, options = WINDOWS[2]
    parts = [revisit_call(heights, inclinations, window, passes=True, shard=(k, 4)) for k in range(1, 5)]
    whole_header, whole = program(heights, inclinations, options, passes=True)
    for k, part in enumerate(parts, start=1):
        header, want = program(heights, inclinations, options, passes=True, shard=(k, 4))
        frame = part.to_dataframe()
        assert list(frame.columns) == header == whole_header
        for name in header:
            assert same_bits(frame[name].to_numpy(), want[name]), (k, name)
    for name in skycov.REVISIT_FIGURES:
        joined = numpy.concatenate([getattr(part, name) for part in parts])
        assert same_bits(joined.reshape(-1), whole[name]), name


def test_the_motion_and_the_pattern_change_the_figures():
    # Each argument reaches the computation: without it the figures would be
    # those of the default window.
    default = revisit_call(550, 53, {"days": 3})
    for changed in ({"j2": False}, {"walker": (2, 2, 0)}, {"node_longitude": 90}, {"longitudes": 4}):
        other = revisit_call(550, 53, dict({"days": 3}, **changed))
        assert not same_bits(other.max_gap_min, default.max_gap_min), changed


def test_a_station_out_of_reach_has_one_gap_the_window_long_and_no_access():
    # 550 km at 53 degrees sees at most some 75 degrees of latitude at the
    # horizon; 89 degrees is beyond it.
    days = 2.5
    result = skycov.coverage(550, 53, 89.0, [0.0, 10.0], revisit=True, days=days, longitudes=3)
    for suffix in ("", "_worst"):
        figure = lambda name: getattr(result, name + suffix)[0, 0]
        assert (figure("coverage_percent") == 0).all() and (figure("accesses_per_day") == 0).all()
        assert numpy.isnan(figure("mean_access_min")).all()
        # The window's minutes and days, to the rounding of their sums.
        assert figure("gaps_per_day") == pytest.approx(1 / days, rel=1e-12)
        for gap in ("mean_gap_min", "max_gap_min", "time_average_gap_min"):
            assert figure(gap) == pytest.approx(days * 1440, rel=1e-12), gap
        assert figure("mean_response_min") == pytest.approx(days * 720, rel=1e-12)


def test_a_station_always_in_sight_has_no_gap():
    # From the equator under a geostationary satellite at the horizon: the
    # visibility circle's radius, some 81 degrees, reaches every station
    # longitude within 81 degrees of it.
    result = skycov.coverage(35786, 0, 0.0, 0.0, revisit=True, days=1, station_longitudes=[0, 45, -80], j2=False)
    assert (result.coverage_percent == 100).all() and (result.coverage_percent_worst == 100).all()
    for gap in ("gaps_per_day", "mean_gap_min", "max_gap_min", "time_average_gap_min", "mean_response_min"):
        assert (getattr(result, gap) == 0).all() and (getattr(result, gap + "_worst") == 0).all(), gap
    assert (result.mean_access_min == 1440).all()


def test_the_inputs_and_the_defaults_are_the_programs():
    result = skycov.coverage(550, 53, 51.5, 10, step_deg=2, revisit=True)
    assert result.revisit == {
        "days": 30.0,
        "longitudes": 36,
        "station_longitudes_deg": None,
        "node_longitude_deg": 0.0,
        "walker": (1, 1, 0),
        "j2": True,
    }
    assert repr(result).endswith(", revisit over 30.0 days>")
    _, want = program(550, 53, [])  # the program's defaults on the wider survey
    cell = LATITUDES.index(64.0) * len(ELEVATIONS) + ELEVATIONS.index(10.0)
    wide = skycov.coverage(550, 53, LATITUDES, ELEVATIONS, step_deg=2, revisit=True)
    assert wide.max_gap_min.reshape(-1)[cell] == want["max_gap_min"][cell]
    listed_longitudes = skycov.coverage(550, 53, 51.5, 10, revisit=True, days=1, station_longitudes=(10, 20))
    assert listed_longitudes.revisit["longitudes"] is None
    assert listed_longitudes.revisit["station_longitudes_deg"].tolist() == [10.0, 20.0]
    plain = skycov.coverage(550, 53, 51.5, 10, step_deg=2)
    assert plain.revisit is None and all(getattr(plain, name) is None for name in skycov.REVISIT_FIGURES)
    assert "coverage_percent" not in plain.to_dataframe().columns


# (the call's arguments, the argument named in its message, the program's
# options for the same value, the reason both give after the name).
REFUSED_LIKE_THE_PROGRAM = [
    ({"days": -1}, "days", ["--days", "-1"], "-1 is not above 0"),
    ({"days": 0}, "days", ["--days", "0"], "0 is not above 0"),
    ({"days": 3650.5}, "days", ["--days", "3650.5"], "3650.5 is above 3650"),
    ({"walker": (24, 5, 1)}, "walker", ["--walker", "24/5/1"], "24/5/1: T is not divisible by P"),
    ({"walker": [24, 3, 3]}, "walker", ["--walker", "24/3/3"], "24/3/3: F is not below P"),
    ({"walker": (2, 3, 0)}, "walker", ["--walker", "2/3/0"], "2/3/0: P is above T"),
    ({"walker": (0, 1, 0)}, "walker", ["--walker", "0/1/0"], "0/1/0: T is below 1"),
    ({"walker": (1001, 1, 0)}, "walker", ["--walker", "1001/1/0"], "1001/1/0: T is above 1000"),
    ({"walker": (4, 0, 0)}, "walker", ["--walker", "4/0/0"], "4/0/0: P is below 1"),
    ({"longitudes": 0}, "longitudes", ["--longitudes", "0"], "0 is below 1"),
    ({"longitudes": 3601}, "longitudes", ["--longitudes", "3601"], "3601 is above 3600"),
    ({"station_longitudes": [10, 360.5]}, "station_longitudes[1]", ["--station-longitude", "360.5"],
     "360.5 is above 360"),
    ({"station_longitudes": -180.5}, "station_longitudes", ["--station-longitude", "-180.5"], "-180.5 is below -180"),
    ({"node_longitude": 400}, "node_longitude", ["--node-longitude", "400"], "400 is above 360"),
]

OPTION_OF = {"days": "--days", "walker": "--walker", "longitudes": "--longitudes"}
OPTION_OF.update({"station_longitudes": "--station-longitude", "node_longitude": "--node-longitude"})


@pytest.mark.parametrize("changes, name, options, reason", REFUSED_LIKE_THE_PROGRAM)
def test_a_value_the_program_refuses_is_a_value_error_with_its_reason(changes, name, options, reason):
    with pytest.raises(ValueError) as refused:
        skycov.coverage(800, 98, step_deg=5, revisit=True, **changes)
    assert str(refused.value) == "%s: %s" % (name, reason)
    status, out, err = run_program("--height", "800", "--inclination", "98", "--revisit", *options)
    option = OPTION_OF[name.split("[")[0]]
    assert (status, out, err) == (64, "", "skycov: %s: %s\nTry 'skycov --help'.\n" % (option, reason))


@pytest.mark.parametrize(
    "changes, message",
    [
        ({"days": math.inf}, "days: inf is not a number"),
        ({"days": math.nan}, "days: nan is not a number"),
        ({"node_longitude": -math.inf}, "node_longitude: -inf is not a number"),
        ({"station_longitudes": []}, "station_longitudes: an empty sequence has no longitudes"),
        ({"station_longitudes": [0.5] * 3601}, "station_longitudes: 3601 values make more than 3600 longitudes"),
        ({"walker": (4, 2)}, "walker: (4, 2) holds 2 values; give a triple (T, P, F)"),
        ({"walker": (4, 2, -1)}, "walker: 4/2/-1: F is below 0"),
        ({"walker": (-4, 2, 1)}, "walker: -4/2/1: T is below 1"),
        ({"walker": (10**30, 1, 0)}, "walker: %d/1/0: T is above 1000" % 10**30),
        ({"longitudes": 4, "station_longitudes": [0]}, "longitudes and station_longitudes: give one of them, not both"),
    ],
)
def test_values_beyond_the_options_forms_are_value_errors(changes, message):
    with pytest.raises(ValueError) as refused:
        skycov.coverage(800, 98, step_deg=5, revisit=True, **changes)
    assert str(refused.value) == message


@pytest.mark.parametrize(
    "changes, message",
    [
        ({"revisit": 1}, "revisit must be True or False, not int"),
        ({"j2": "no"}, "j2 must be True or False, not str"),
        ({"days": "3"}, "days must be a number, not str"),
        ({"walker": "24/3/1"}, "walker must be None or a triple (T, P, F) of whole numbers, not str"),
        ({"walker": (24.0, 3, 1)}, "walker[0] must be a whole number, not float"),
        ({"longitudes": 4.0}, "longitudes must be a whole number, not float"),
        ({"station_longitudes": "0,90"}, "station_longitudes must be a number or a sequence of numbers, not str"),
        ({"node_longitude": [0]}, "node_longitude must be a number, not list"),
    ],
)
def test_a_wrong_type_is_a_type_error(changes, message):
    with pytest.raises(TypeError) as refused:
        skycov.coverage(800, 98, step_deg=5, **dict({"revisit": True}, **changes))
    assert str(refused.value) == message


@pytest.mark.parametrize(
    "name, value, option",
    [
        ("days", 3, ["--days", "3"]),
        ("walker", (1, 1, 0), ["--walker", "1/1/0"]),
        ("j2", False, ["--no-j2"]),
        ("longitudes", 4, ["--longitudes", "4"]),
        ("station_longitudes", [0], ["--station-longitude", "0"]),
        ("node_longitude", 0, ["--node-longitude", "0"]),
    ],
)
def test_the_windows_arguments_need_revisit(name, value, option):
    with pytest.raises(ValueError) as refused:
        skycov.coverage(800, 98, step_deg=5, **{name: value})
    assert str(refused.value) == "%s needs revisit=True" % name
    status, out, err = run_program("--height", "800", "--inclination", "98", *option)
    assert (status, out, err) == (64, "", "skycov: %s needs --revisit\nTry 'skycov --help'.\n" % option[0])


@pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
def test_a_result_with_the_time_domain_figures_pickles_as_it_is(protocol):
    result = skycov.coverage(550, 53, [0.0, 51.5, 89.0], 10, step_deg=2, revisit=True, days=1, walker=(2, 2, 1))
    back = pickle.loads(pickle.dumps(result, protocol))
    assert back.revisit["walker"] == (2, 2, 1) and back.revisit["days"] == 1.0
    for name in skycov.REVISIT_FIGURES:
        assert same_bits(getattr(back, name), getattr(result, name)), name
