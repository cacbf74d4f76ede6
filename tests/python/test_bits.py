# The module's figures are the program's, bit for bit: every cell of a custom
# survey and of a small sweep (heights outer) against the program's CSV of
# each orbit, with and without the pass figures; the DataFrame is that CSV.
import copy
import math
import pickle

import numpy
import pytest

import skycov
from conftest import program_csv, run_program, same_bits

# Southern and northern latitudes, the pole, a latitude off the equator;
# elevations with and without passes at the poles' latitudes.
LATITUDES = [-90.0, -51.5, 0.1, 33.9, 64.0, 89.9, 90.0]
ELEVATIONS = [0.0, 7.5, 30.0, 89.0]
FIGURES = ["minutes_per_day", "passes_per_day", "mean_pass_min", "longest_pass_min"]


# (heights, inclinations, step): one orbit, a sweep of both, a sweep of
# one; a step that does not divide 360 and one of 0.1.
CASES = [
    (800.0, 98.0, 0.1),
    ([550.0, 1200.0], [0.0, 53.0, 97.6], 1.0),
    ([400.0, 35786.0], 51.6, 7.0),
]


@pytest.mark.parametrize("passes", [False, True])
@pytest.mark.parametrize("heights, inclinations, step", CASES)
def test_every_cell_is_the_programs(heights, inclinations, step, passes):
    result = skycov.coverage(heights, inclinations, LATITUDES, ELEVATIONS, step_deg=step, passes=passes)
    heights_list = numpy.atleast_1d(heights).tolist()
    inclinations_list = numpy.atleast_1d(inclinations).tolist()
    orbits = len(heights_list) * len(inclinations_list)
    assert result.minutes_per_day.shape == (orbits, len(LATITUDES), len(ELEVATIONS))
    assert result.minutes_per_day.dtype == numpy.float64
    figures = (FIGURES if passes else FIGURES[:1]) + ["slant_range_km"]
    for orbit in range(orbits):
        height = heights_list[orbit // len(inclinations_list)]
        inclination = inclinations_list[orbit % len(inclinations_list)]
        assert (result.orbit_height_km[orbit], result.orbit_inclination_deg[orbit]) == (height, inclination)
        header, want = program_csv(height, inclination, LATITUDES, ELEVATIONS, step, passes)
        for name in figures:
            got = getattr(result, name)[orbit].reshape(-1)
            assert same_bits(got, want[name]), "%s of orbit %d (%r km, %r deg)" % (name, orbit, height, inclination)
    if not passes:
        assert result.passes_per_day is None and result.mean_pass_min is None and result.longest_pass_min is None
    else:
        # A cell without a pass has no durations; the survey holds such cells.
        none = result.passes_per_day == 0
        assert none.any() and numpy.isnan(result.mean_pass_min[none]).all()
        assert not numpy.isnan(result.mean_pass_min[~none]).any()


def test_the_default_survey_is_the_dialogues():
    result = skycov.coverage(800, 98, step_deg=1)
    assert result.latitudes_deg.tolist() == [0.1, 20.0, 34.0, 42.0, 64.0, 89.9]
    assert result.elevations_deg.tolist() == [0.0, 5.0, 10.0, 30.0, 70.0]
    _, want = program_csv(800, 98, result.latitudes_deg.tolist(), result.elevations_deg.tolist(), 1, False)
    assert same_bits(result.minutes_per_day.reshape(-1), want["minutes_per_day"])


def test_slant_range_is_the_line_of_sight_at_the_elevation():
    heights, elevations = [0.5, 800.0, 35786.0], [0.0, 10.0, 45.0, 89.0]
    result = skycov.coverage(heights, 98, [10.0, 80.0], elevations, step_deg=5)
    earth = 6378.145  # km, the model's sphere
    for orbit, height in enumerate(heights):
        # The horizon's figure is the one the program's report prints.
        status, out, _ = run_program("--height", height, "--inclination", 98, "--step", 5)
        assert status == 0
        assert "Maximum slant range (at horizon) %6.1f Km" % result.slant_range_km[orbit, 0, 0] in out
        for l, elevation in enumerate(elevations):
            # The side opposite the observer's zenith angle in the triangle of
            # the Earth's centre, the observer and the satellite.
            e = math.radians(elevation)
            want = math.sqrt((earth + height) ** 2 - (earth * math.cos(e)) ** 2) - earth * math.sin(e)
            # The same figure at every latitude; the model's ten-digit pi
            # moves the elevation by 1e-10 of itself.
            assert result.slant_range_km[orbit, :, l] == pytest.approx([want, want], rel=1e-8), (height, elevation)


@pytest.mark.parametrize("passes", [False, True])
def test_the_dataframe_is_the_programs_csv(passes):
    pandas = pytest.importorskip("pandas")
    heights, inclinations = [550.0, 800.0], [53.0, 98.0]
    result = skycov.coverage(heights, inclinations, LATITUDES, ELEVATIONS, step_deg=2.0, passes=passes)
    frame = result.to_dataframe()
    header, want = None, {}
    for height in heights:
        for inclination in inclinations:
            header, columns = program_csv(height, inclination, LATITUDES, ELEVATIONS, 2.0, passes)
            for name, values in columns.items():
                want.setdefault(name, []).extend(values)
    assert list(frame.columns) == header and header[-1] == "slant_range_km"
    assert isinstance(frame.index, pandas.RangeIndex)
    for name in header:
        assert frame[name].dtype == numpy.float64
        assert same_bits(frame[name].to_numpy(), want[name]), name


# (heights, inclinations, N): parts of one orbit each, parts that differ by
# one (7 orbits in 3: 3, 2 and 2; 6 in 4: 2, 2, 1 and 1), a single part.
SHARDS = [
    ([550.0, 1200.0], [0.0, 53.0, 97.6], 6),
    ([400.0, 700.0, 1000.0, 1300.0, 1600.0, 1900.0, 2200.0], 51.6, 3),
    ([550.0, 800.0, 1200.0], [53.0, 97.6], 4),
    ([550.0, 1200.0], [53.0, 97.6], 1),
]


@pytest.mark.parametrize("passes", [False, True])
@pytest.mark.parametrize("heights, inclinations, parts", SHARDS)
def test_each_shard_is_the_programs_and_the_shards_joined_are_the_whole_sweep(heights, inclinations, parts, passes):
    survey = dict(latitudes_deg=LATITUDES, elevations_deg=ELEVATIONS, step_deg=3.0, passes=passes)
    whole = skycov.coverage(heights, inclinations, **survey)
    shards = [skycov.coverage(heights, inclinations, shard=(k, parts), **survey) for k in range(1, parts + 1)]
    figures = (FIGURES if passes else FIGURES[:1]) + ["slant_range_km"]
    cells = len(LATITUDES) * len(ELEVATIONS)
    orbits = len(whole.orbits)
    # Of M orbits in N parts, the first M mod N hold one more than the rest.
    assert [len(part.orbits) for part in shards] == [orbits // parts + (k <= orbits % parts) for k in range(1, parts + 1)]
    first = 0
    for k, part in enumerate(shards, 1):
        _, want = program_csv(heights, inclinations, LATITUDES, ELEVATIONS, 3.0, passes, shard=(k, parts))
        count = len(want["minutes_per_day"]) // cells
        assert (part.shard, part.orbits) == ((k, parts), range(first, first + count))
        assert part.minutes_per_day.shape == (count, len(LATITUDES), len(ELEVATIONS))
        assert same_bits(numpy.repeat(part.orbit_height_km, cells), want["height_km"]), k
        assert same_bits(numpy.repeat(part.orbit_inclination_deg, cells), want["inclination_deg"]), k
        for name in figures:
            assert same_bits(getattr(part, name).reshape(-1), want[name]), "%s of shard %d/%d" % (name, k, parts)
        # The inputs are the sweep's whatever the part.
        assert (part.heights_km.tolist(), part.inclinations_deg.tolist()) == (
            whole.heights_km.tolist(),
            whole.inclinations_deg.tolist(),
        )
        first += count
    assert (whole.shard, whole.orbits, first) == ((1, 1), range(orbits), orbits)
    for name in figures:
        assert same_bits(numpy.concatenate([getattr(part, name) for part in shards]), getattr(whole, name)), name


def test_a_shards_dataframe_is_the_programs_csv_of_the_shard():
    pytest.importorskip("pandas")
    heights, inclinations = [550.0, 800.0, 1200.0], [53.0, 97.6]
    part = skycov.coverage(heights, inclinations, LATITUDES, ELEVATIONS, step_deg=2.0, passes=True, shard=(3, 4))
    header, want = program_csv(heights, inclinations, LATITUDES, ELEVATIONS, 2.0, True, shard=(3, 4))
    frame = part.to_dataframe()
    assert list(frame.columns) == header and len(frame) == len(want["height_km"])
    for name in header:
        assert same_bits(frame[name].to_numpy(), want[name]), name


# The forms of a shard: a tuple or a list of any whole numbers; (1, 1) is
# the whole sweep, and a part's repr names it.
@pytest.mark.parametrize(
    "shard, orbits, shown",
    [
        ((2, 4), range(2, 4), ", shard 2/4 of 6 orbits"),
        ([numpy.int64(2), numpy.uint8(4)], range(2, 4), ", shard 2/4 of 6 orbits"),
        ((numpy.array(1), 6), range(0, 1), ", shard 1/6 of 6 orbits"),
        ((1, 1), range(0, 6), ""),
        (None, range(0, 6), ""),
    ],
)
def test_a_shard_in_each_form_is_its_part(shard, orbits, shown):
    sweep = ([550.0, 800.0, 1200.0], [53.0, 97.6], 42.0, 10.0)
    part = skycov.coverage(*sweep, step_deg=5.0, shard=shard)
    whole = skycov.coverage(*sweep, step_deg=5.0)
    assert part.shard == (tuple(int(n) for n in shard) if shard is not None else (1, 1))
    assert part.orbits == orbits
    assert same_bits(part.minutes_per_day, whole.minutes_per_day[orbits.start : orbits.stop])
    count = len(orbits)
    assert repr(part) == "<skycov.Coverage: %d orbit%s x 1 latitude x 1 elevation, step 5.0%s>" % (
        count,
        "" if count == 1 else "s",
        shown,
    )


# Every protocol of pickle, and the copies: a Coverage comes back with the
# same inputs and the same bits of every figure.
COPIES = [
    pytest.param(lambda r, p=p: pickle.loads(pickle.dumps(r, p)), id="pickle-%d" % p)
    for p in range(pickle.HIGHEST_PROTOCOL + 1)
]
COPIES += [pytest.param(copy.copy, id="copy"), pytest.param(copy.deepcopy, id="deepcopy")]


@pytest.mark.parametrize("heights, shard, orbit_heights", [([550.0, 800.0], None, [550.0, 800.0]),
                                                            ([550.0, 800.0, 1200.0], (2, 2), [1200.0])])
@pytest.mark.parametrize("passes", [False, True])
@pytest.mark.parametrize("copied", COPIES)
def test_a_result_pickles_and_copies_with_its_bits(copied, passes, heights, shard, orbit_heights):
    result = skycov.coverage(heights, 98.0, LATITUDES, ELEVATIONS, step_deg=5.0, passes=passes, shard=shard)
    back = copied(result)
    assert type(back) is skycov.Coverage and back is not result
    for name in skycov.Coverage.__slots__:
        want, got = getattr(result, name), getattr(back, name)
        if isinstance(want, numpy.ndarray):
            assert got.dtype == want.dtype and same_bits(got, want), name
        else:
            assert (type(got), got) == (type(want), want), name
    assert repr(back) == repr(result)
    assert back.orbit_height_km.tolist() == orbit_heights
