# evaluation= is the command line's --evaluation: each evaluation's figures
# bit for bit the program's CSV with that option, the default the program's
# default, and the names it refuses refused with the program's reason.
import pickle

import numpy
import pytest

import skycov
from conftest import listed, read_csv, run_program, same_bits

# Two orbits over latitudes where tracks head at the observer (the band of
# the sound form) and elsewhere, with the pass figures.
HEIGHTS, INCLINATIONS = [550.0], [53.0, 97.6]
LATITUDES = [-53.0, 0.1, 42.0, 53.0, 89.9]
ELEVATIONS = [0.0, 10.0, 30.0]
FIGURES = ["minutes_per_day", "passes_per_day", "mean_pass_min", "longest_pass_min", "slant_range_km"]
SURVEY = ["--height", listed(HEIGHTS), "--inclination", listed(INCLINATIONS), "--latitudes", listed(LATITUDES)]
SURVEY += ["--elevations", listed(ELEVATIONS), "--step", "0.5", "--passes", "--format", "csv"]


def program(*options):
    """The program's run of the survey with these options."""
    return run_program(*SURVEY, *options)


def vector_built():
    """Whether the program takes --evaluation vector (else it refuses it)."""
    status, _, _ = program("--evaluation", "vector")
    return status == 0


def coverage(**arguments):
    return skycov.coverage(HEIGHTS, INCLINATIONS, LATITUDES, ELEVATIONS, step_deg=0.5, passes=True, **arguments)


def figures_of(result):
    return {name: getattr(result, name).reshape(-1) for name in FIGURES}


def test_each_evaluation_is_the_programs_and_the_default_is_the_programs_default():
    names = ["literal", "sound"] + (["vector"] if vector_built() else [])
    got = {}
    for name in names:
        status, out, err = program("--evaluation", name)
        assert (status, err) == (0, ""), name
        _, want = read_csv(out)
        result = coverage(evaluation=name)
        assert result.evaluation == name
        got[name] = figures_of(result)
        for figure in FIGURES:
            assert same_bits(got[name][figure], want[figure]), "%s, %s" % (name, figure)
    # The survey tells the evaluations apart, so that one taken for another
    # would show.
    for one, other in zip(names, names[1:]):
        assert not same_bits(got[one]["minutes_per_day"], got[other]["minutes_per_day"]), (one, other)
    # Without evaluation: the program's figures without --evaluation, which
    # are those of vector where the program takes it, else sound's.
    status, out, err = program()
    assert (status, err) == (0, "")
    _, want = read_csv(out)
    default = coverage()
    assert default.evaluation == skycov.DEFAULT_EVALUATION == names[-1]
    for figure in FIGURES:
        assert same_bits(figures_of(default)[figure], want[figure]), figure
        assert same_bits(figures_of(default)[figure], got[names[-1]][figure]), figure
    assert pickle.loads(pickle.dumps(default)).evaluation == default.evaluation


@pytest.mark.parametrize("name", ["fast", "Sound", "", " vector", "VECTOR", "vector"])
def test_a_name_the_program_refuses_is_a_value_error_with_its_reason(name):
    status, _, err = program("--evaluation", name)
    if status == 0:  # vector, in a build that has it
        assert name == "vector"
        return
    assert status == 64
    reason = err.split("\n")[0]
    assert reason.startswith("skycov: --evaluation: ")
    with pytest.raises(ValueError) as refused:
        coverage(evaluation=name)
    assert str(refused.value) == "evaluation: " + reason[len("skycov: --evaluation: ") :]
    assert "literal, sound, vector" in str(refused.value) or "libsleef-dev" in str(refused.value)


@pytest.mark.parametrize("value, shown", [(1, "int"), (b"sound", "bytes"), (["sound"], "list")])
def test_an_evaluation_not_a_str_is_a_type_error(value, shown):
    with pytest.raises(TypeError) as refused:
        coverage(evaluation=value)
    assert str(refused.value) == "evaluation must be None or a str, not " + shown
