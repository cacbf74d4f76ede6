# The module's figures are the program's, bit for bit: every cell of a custom
# survey and of a small sweep (heights outer) against the program's CSV of
# each orbit, with and without the pass figures; the DataFrame is that CSV.
import copy
import math
import pickle

import numpy
import pytest

import skycov
from conftest import program_csv, run_program

# Southern and northern latitudes, the pole, a latitude off the equator;
# elevations with and without passes at the poles' latitudes.
LATITUDES = [-90.0, -51.5, 0.1, 33.9, 64.0, 89.9, 90.0]
ELEVATIONS = [0.0, 7.5, 30.0, 89.0]
FIGURES = ["minutes_per_day", "passes_per_day", "mean_pass_min", "longest_pass_min"]


def same_bits(got, want):
    """Equal doubles, bit for bit: a NaN only where a NaN is wanted."""
    got, want = numpy.asarray(got, dtype=numpy.float64), numpy.asarray(want, dtype=numpy.float64)
    return got.shape == want.shape and numpy.array_equal(got.view(numpy.uint64), want.view(numpy.uint64))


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


# Every protocol of pickle, and the copies: a Coverage comes back with the
# same inputs and the same bits of every figure.
COPIES = [
    pytest.param(lambda r, p=p: pickle.loads(pickle.dumps(r, p)), id="pickle-%d" % p)
    for p in range(pickle.HIGHEST_PROTOCOL + 1)
]
COPIES += [pytest.param(copy.copy, id="copy"), pytest.param(copy.deepcopy, id="deepcopy")]


@pytest.mark.parametrize("passes", [False, True])
@pytest.mark.parametrize("copied", COPIES)
def test_a_result_pickles_and_copies_with_its_bits(copied, passes):
    result = skycov.coverage([550.0, 800.0], 98.0, LATITUDES, ELEVATIONS, step_deg=5.0, passes=passes)
    back = copied(result)
    assert type(back) is skycov.Coverage and back is not result
    for name in skycov.Coverage.__slots__:
        want, got = getattr(result, name), getattr(back, name)
        if isinstance(want, numpy.ndarray):
            assert got.dtype == want.dtype and same_bits(got, want), name
        else:
            assert (type(got), got) == (type(want), want), name
    assert repr(back) == repr(result)
    assert back.orbit_height_km.tolist() == [550.0, 800.0]
