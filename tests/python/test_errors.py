# What a Python caller meets when a call goes wrong: a value the command line
# refuses is a ValueError with the command line's reason, a wrong type a
# TypeError, an arithmetic fault an ArithmeticError that names its code, and
# the math functions' reports warnings; the documentation matches the code.
import array
import ast
import decimal
import fractions
import inspect
import os
import pickle
import pydoc
import warnings

import numpy
import pytest

import skycov
from conftest import read_csv, run_program

ORBIT = {"height_km": 800.0, "inclination_deg": 98.0, "step_deg": 5.0}


def call(**changes):
    return skycov.coverage(**dict(ORBIT, **changes))


class ArrayLike:
    """Not a sequence: what numpy.asarray makes of it, as a table of another
    library would be."""

    def __init__(self, values):
        self.values = values

    def __array__(self, dtype=None):
        return numpy.asarray(self.values, dtype=dtype)


# (the call's arguments, the argument named in its message, the program's
# options for the same value, the reason both give after the name).
REFUSED_LIKE_THE_PROGRAM = [
    ({"height_km": -1}, "height_km", ["--height", "-1"], "-1 is not above 0"),
    ({"height_km": [800, 0]}, "height_km[1]", ["--height", "0"], "0 is not above 0"),
    ({"inclination_deg": 180.5}, "inclination_deg", ["--inclination", "180.5"], "180.5 is above 180"),
    ({"inclination_deg": [-0.5]}, "inclination_deg[0]", ["--inclination", "-0.5"], "-0.5 is below 0"),
    ({"step_deg": 0}, "step_deg", ["--step", "0"], "0 is not above 0"),
    ({"step_deg": 360.5}, "step_deg", ["--step", "360.5"], "360.5 is above 360"),
    ({"step_deg": 1e-8}, "step_deg", ["--step", "1e-08"], "1e-08 is too small: more than 2147483647 node positions"),
    ({"latitudes_deg": [10, 90.5]}, "latitudes_deg[1]", ["--latitudes", "10,90.5"], "90.5 is above 90"),
    ({"latitudes_deg": -91}, "latitudes_deg", ["--latitudes", "-91"], "-91 is below -90"),
    ({"elevations_deg": 90}, "elevations_deg", ["--elevations", "90"], "90 is not below 90"),
    ({"elevations_deg": numpy.array([5, -1])}, "elevations_deg[1]", ["--elevations", "-1"], "-1 is below 0"),
    ({"threads": 0}, "threads", ["--threads", "0"], "0 is below 1"),
    ({"threads": 1025}, "threads", ["--threads", "1025"], "1025 is above 1024"),
    # The one orbit in parts: no part may be empty.
    ({"shard": (0, 3)}, "shard", ["--shard", "0/3"], "0/3: K is below 1"),
    ({"shard": [3, 2]}, "shard", ["--shard", "3/2"], "3/2: K is above N"),
    ({"shard": (0, 0)}, "shard", ["--shard", "0/0"], "0/0: N is below 1"),
    ({"shard": (1, 2)}, "shard", ["--shard", "1/2"], "1/2: N is above the 1 orbits of the sweep"),
    ({"height_km": [800, 900], "shard": (3, 3)}, "shard", ["--height", "800,900", "--shard", "3/3"],
     "3/3: N is above the 2 orbits of the sweep"),
]

OPTION_OF = {"height_km": "--height", "inclination_deg": "--inclination", "step_deg": "--step"}
OPTION_OF.update({"latitudes_deg": "--latitudes", "elevations_deg": "--elevations", "threads": "--threads"})
OPTION_OF.update({"shard": "--shard"})


@pytest.mark.parametrize("changes, name, options, reason", REFUSED_LIKE_THE_PROGRAM)
def test_a_value_the_program_refuses_is_a_value_error_with_its_reason(changes, name, options, reason):
    with pytest.raises(ValueError) as refused:
        call(**changes)
    assert str(refused.value) == "%s: %s" % (name, reason)
    arguments = ["--height", "800", "--inclination", "98", "--step", "5"] + options
    status, out, err = run_program(*arguments)
    option = OPTION_OF[name.split("[")[0]]
    assert (status, out, err) == (64, "", "skycov: %s: %s\nTry 'skycov --help'.\n" % (option, reason))


def test_a_height_too_low_for_a_slant_range_is_refused_like_the_program():
    reason = "is too low: below about 9.4e-14 km the model's slant range has no value"
    with pytest.raises(ValueError) as refused:
        call(height_km=[800, 9e-14])
    assert str(refused.value) == "height_km: 9e-14 " + reason
    status, _, err = run_program("--height", "800,9e-14", "--inclination", 98)
    assert (status, err) == (64, "skycov: --height: 9e-14 %s\nTry 'skycov --help'.\n" % reason)


def test_a_node_position_on_an_observer_at_the_equator_is_computed_like_the_program():
    # The limit of the node triangle, which the sound evaluation takes: the
    # figures of the command line, no refusal and no report.
    got = skycov.coverage(800, 98, latitudes_deg=[20, 0.0], elevations_deg=[0, 10], step_deg=120)
    status, out, err = run_program("--height", 800, "--inclination", 98, "--latitudes", "20,0", "--elevations",
                                   "0,10", "--step", 120, "--format", "csv")
    assert (status, err) == (0, "")
    want = [float(line.split(",")[5]) for line in out.splitlines()[1:]]
    assert got.minutes_per_day.reshape(-1).tolist() == want


@pytest.mark.parametrize(
    "changes, message",
    [
        ({"height_km": float("nan")}, "height_km: nan is not a number"),
        ({"inclination_deg": [float("inf")]}, "inclination_deg[0]: inf is not a number"),
        ({"height_km": 10**400}, "height_km: " + str(10**400)[:64] + "... is out of range"),
        ({"height_km": []}, "height_km: an empty sequence makes no orbit"),
        ({"inclination_deg": numpy.array([])}, "inclination_deg: an empty sequence makes no orbit"),
        ({"latitudes_deg": ()}, "latitudes_deg: an empty sequence has no latitudes"),
        ({"latitudes_deg": numpy.zeros(1802) + 1}, "latitudes_deg: 1802 values make more than 1801 latitudes"),
        ({"elevations_deg": [1] * 91}, "elevations_deg: 91 values make more than 90 elevations"),
        # Numbers that the option's digits cannot spell: below 0, and beyond
        # every integer of the machine, shown as they are.
        ({"shard": (-1, numpy.int8(-2))}, "shard: -1/-2: N is below 1"),
        ({"shard": (-1, 2)}, "shard: -1/2: K is below 1"),
        ({"shard": (2, 10**30)}, "shard: 2/%d: N is above the 1 orbits of the sweep" % 10**30),
        ({"shard": (10**70, 10**70)}, "shard: %s...: N is above the 1 orbits of the sweep" % str(10**70)[:64]),
        ({"shard": (10**30 + 1, 10**30)}, "shard: %d/%d: K is above N" % (10**30 + 1, 10**30)),
        ({"threads": -(10**30)}, "threads: -%d is below 1" % 10**30),
        ({"threads": 10**30}, "threads: %d is above 1024" % 10**30),
        ({"shard": (1, 2, 3)}, "shard: (1, 2, 3) holds 3 values; give a pair (K, N)"),
        ({"shard": []}, "shard: [] holds 0 values; give a pair (K, N)"),
        (
            {"height_km": numpy.ones((2, 2))},
            "height_km: an array of 2 dimensions; give a number or a sequence of numbers",
        ),
    ],
)
def test_values_beyond_the_options_forms_are_value_errors(changes, message):
    with pytest.raises(ValueError) as refused:
        call(**changes)
    assert str(refused.value) == message


@pytest.mark.parametrize(
    "changes, message",
    [
        ({"height_km": "800"}, "height_km must be a number or a sequence of numbers, not str"),
        ({"height_km": None}, "height_km must be a number or a sequence of numbers, not NoneType"),
        ({"inclination_deg": True}, "inclination_deg must be a number or a sequence of numbers, not bool"),
        ({"inclination_deg": 1j}, "inclination_deg must be a number or a sequence of numbers, not complex"),
        ({"height_km": [800, "900"]}, "height_km[1] must be a number, not str"),
        ({"latitudes_deg": [[10, 20]]}, "latitudes_deg[0] must be a number, not list"),
        (
            {"elevations_deg": numpy.array(["5"])},
            "elevations_deg must be a number or a sequence of numbers, not an array of <U1",
        ),
        ({"step_deg": [1, 2]}, "step_deg must be a number, not list"),
        ({"step_deg": numpy.array([1.0])}, "step_deg must be a number, not ndarray"),
        ({"passes": 1}, "passes must be True or False, not int"),
        ({"threads": 2.0}, "threads must be a whole number or None, not float"),
        ({"threads": True}, "threads must be a whole number or None, not bool"),
        # numpy's and Python's other forms of what Python's float() or
        # range() refuses: complex numbers, bytes, booleans.
        ({"height_km": numpy.complex128(800 + 5j)}, "height_km must be a number or a sequence of numbers, not complex128"),
        ({"height_km": [numpy.complex64(800)]}, "height_km[0] must be a number, not complex64"),
        ({"latitudes_deg": [numpy.array(42 + 1j)]}, "latitudes_deg[0] must be a number, not ndarray"),
        ({"step_deg": numpy.complex128(10 + 1j)}, "step_deg must be a number, not complex128"),
        ({"step_deg": numpy.array(5 + 0j)}, "step_deg must be a number, not ndarray"),
        ({"step_deg": numpy.True_}, "step_deg must be a number, not bool_"),
        ({"height_km": b"800"}, "height_km must be a number or a sequence of numbers, not bytes"),
        ({"height_km": bytearray(b"800")}, "height_km must be a number or a sequence of numbers, not bytearray"),
        ({"height_km": memoryview(b"800")}, "height_km must be a number or a sequence of numbers, not memoryview"),
        ({"elevations_deg": [numpy.array(True)]}, "elevations_deg[0] must be a number, not ndarray"),
        ({"latitudes_deg": [numpy.array([42.0])]}, "latitudes_deg[0] must be a number, not ndarray"),
        ({"threads": numpy.True_}, "threads must be a whole number or None, not bool_"),
        ({"threads": numpy.array(True)}, "threads must be a whole number or None, not ndarray"),
        ({"threads": numpy.array([2])}, "threads must be a whole number or None, not ndarray"),
        ({"threads": numpy.float64(2)}, "threads must be a whole number or None, not float64"),
        ({"shard": "1/2"}, "shard must be None or a pair (K, N) of whole numbers, not str"),
        ({"shard": 1}, "shard must be None or a pair (K, N) of whole numbers, not int"),
        ({"shard": numpy.array([1, 2])}, "shard must be None or a pair (K, N) of whole numbers, not ndarray"),
        ({"shard": range(1, 3)}, "shard must be None or a pair (K, N) of whole numbers, not range"),
        ({"shard": (1.0, 2)}, "shard[0] must be a whole number, not float"),
        ({"shard": [1, True]}, "shard[1] must be a whole number, not bool"),
        ({"shard": (1, numpy.float64(2))}, "shard[1] must be a whole number, not float64"),
        ({"shard": (numpy.True_, 1)}, "shard[0] must be a whole number, not bool_"),
        ({"shard": (None, 1)}, "shard[0] must be a whole number, not NoneType"),
    ],
)
def test_a_wrong_type_is_a_type_error(changes, message):
    with pytest.raises(TypeError) as refused:
        call(**changes)
    assert str(refused.value) == message


@pytest.mark.parametrize(
    "height, want",
    [
        (numpy.float32(800.1), float(numpy.float32(800.1))),
        (numpy.int64(800), 800.0),
        (decimal.Decimal("800.1"), 800.1),
        (fractions.Fraction(8001, 10), 800.1),
        ((800.5,), 800.5),
        (range(800, 801), 800.0),
        (numpy.array(800.5), 800.5),
        (numpy.array([800.1], dtype=numpy.float32), float(numpy.float32(800.1))),
        ((h for h in [800]), 800.0),
        ([numpy.array(800.5)], 800.5),
        ([numpy.array(800, dtype=numpy.uint16)], 800.0),
        (numpy.longdouble(800.5), 800.5),
        (memoryview(array.array("d", [800.5])), 800.5),
        (ArrayLike([800.5]), 800.5),
    ],
)
def test_numbers_of_every_kind_are_taken_as_their_double(height, want):
    result = call(height_km=height)
    assert result.heights_km.tolist() == [want]
    assert numpy.array_equal(result.minutes_per_day, call(height_km=want).minutes_per_day)


# (the argument, numpy's forms of its values, the same values as floats):
# arrays of no dimensions alone and in lists, and an object that numpy takes
# as an array of its own.
NUMPY_FORMS = [
    ("step_deg", numpy.array(5.0), 5.0),
    ("step_deg", numpy.array(5), 5.0),
    ("height_km", [numpy.array(800.0), 900], [800.0, 900.0]),
    ("inclination_deg", [numpy.array(98, dtype=numpy.int8)], [98.0]),
    ("latitudes_deg", [numpy.array(42.0), numpy.float32(-20.5)], [42.0, -20.5]),
    ("elevations_deg", ArrayLike([0, 12.5]), [0.0, 12.5]),
    ("latitudes_deg", ArrayLike(64.0), [64.0]),
]


@pytest.mark.parametrize("name, value, want", NUMPY_FORMS)
def test_numpy_forms_of_numbers_are_the_numbers_they_hold(name, value, want):
    got = call(**{name: value})
    plain = call(**{name: want})
    attribute = {"height_km": "heights_km", "inclination_deg": "inclinations_deg"}.get(name, name)
    assert numpy.atleast_1d(getattr(got, attribute)).tolist() == numpy.atleast_1d(want).tolist()
    assert numpy.array_equal(got.minutes_per_day, plain.minutes_per_day)


@pytest.mark.parametrize("threads", [numpy.array(2), numpy.int8(2), numpy.uint64(2)])
def test_numpy_whole_numbers_are_threads(threads):
    assert numpy.array_equal(call(threads=threads).minutes_per_day, call(threads=2).minutes_per_day)


# pandas' one-dimensional containers: their values, as numpy.asarray gives
# them, for every argument that takes numbers.
PANDAS_FORMS = [
    ("height_km", lambda pandas: pandas.Series([500.0, 600.0]), [500.0, 600.0]),
    ("height_km", lambda pandas: pandas.Series([500, 600], index=[7, 3]), [500.0, 600.0]),
    ("inclination_deg", lambda pandas: pandas.Index([53.0, 98.0]), [53.0, 98.0]),
    ("latitudes_deg", lambda pandas: pandas.Series([-42.0, 10.0, 64.0], name="lat"), [-42.0, 10.0, 64.0]),
    ("elevations_deg", lambda pandas: pandas.Series(numpy.arange(0, 30, 10)), [0.0, 10.0, 20.0]),
    ("latitudes_deg", lambda pandas: pandas.DataFrame({"lat": [42.0, 64.0]})["lat"], [42.0, 64.0]),
]


@pytest.mark.parametrize("name, make, want", PANDAS_FORMS)
def test_a_pandas_series_is_its_values(name, make, want):
    pandas = pytest.importorskip("pandas", reason="pandas is not installed (Debian: python3-pandas)")
    got = call(**{name: make(pandas)})
    plain = call(**{name: want})
    for attribute in ("heights_km", "inclinations_deg", "latitudes_deg", "elevations_deg"):
        assert getattr(got, attribute).tolist() == getattr(plain, attribute).tolist()
    assert numpy.array_equal(got.minutes_per_day, plain.minutes_per_day)


def test_a_pandas_table_or_text_series_is_refused_as_such_an_array():
    pandas = pytest.importorskip("pandas", reason="pandas is not installed (Debian: python3-pandas)")
    with pytest.raises(ValueError) as refused:
        call(height_km=pandas.DataFrame({"a": [500.0], "b": [600.0]}))
    assert str(refused.value) == "height_km: an array of 2 dimensions; give a number or a sequence of numbers"
    with pytest.raises(TypeError) as refused:
        call(height_km=pandas.Series(["500"]))
    assert str(refused.value) == "height_km must be a number or a sequence of numbers, not an array of object"


def test_an_arithmetic_fault_is_an_arithmetic_error_that_names_it():
    status, out, err = run_program("--height", "1e200", "--inclination", 98, "--step", 5)
    assert (status, out) == (132, "")
    text = " ".join(err.split("\n")).strip()
    assert text == "run-time error M6104: MATH - floating-point error: overflow"
    # Alone and as the second orbit of a sweep: no result either way.
    for heights in (1e200, [800, 1e200]):
        with pytest.raises(ArithmeticError) as fault:
            call(height_km=heights)
        assert isinstance(fault.value, skycov.ArithmeticFault)
        assert (fault.value.code, str(fault.value)) == ("M6104", text)


@pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
def test_the_fault_and_the_warning_pickle_as_they_are(protocol):
    # As a pool of processes hands them back to the caller.
    with pytest.raises(skycov.ArithmeticFault) as fault:
        call(height_km=1e200)
    back = pickle.loads(pickle.dumps(fault.value, protocol))
    assert (type(back), back.code, str(back)) == (skycov.ArithmeticFault, fault.value.code, str(fault.value))
    warning = skycov.MathFunctionWarning("sqrt: DOMAIN error", 3)
    back = pickle.loads(pickle.dumps(warning, protocol))
    assert (type(back), back.report, back.count) == (skycov.MathFunctionWarning, "sqrt: DOMAIN error", 3)
    assert str(back) == "sqrt: DOMAIN error (reported 3 times)"


def test_extreme_accepted_inputs_warn_nothing_and_give_the_programs_cells():
    # The lowest height with a slant range, the singular orbits and a node
    # position on the equator's observer: the command line writes no
    # math-function report for them, and the module warns of none.
    for height, inclination, latitude, step in ((1e-13, 98, 42, 5), (550, 0, 0, 1), (550, 90, 90, 8)):
        status, out, err = run_program("--height", height, "--inclination", inclination, "--latitudes", latitude,
                                       "--step", step, "--format", "csv")
        assert (status, err) == (0, "")
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            result = call(height_km=height, inclination_deg=inclination, latitudes_deg=latitude, step_deg=step)
        assert [w for w in caught if issubclass(w.category, skycov.MathFunctionWarning)] == []
        _, cells = read_csv(out)
        assert numpy.array_equal(result.minutes_per_day.reshape(-1), cells["minutes_per_day"])


def test_help_documents_every_argument_and_the_stub_matches_the_module():
    text = pydoc.render_doc(skycov.coverage, renderer=pydoc.plaintext)
    signature = inspect.signature(skycov.coverage)
    assert "coverage(height_km, inclination_deg, latitudes_deg=None" in text
    for name in signature.parameters:
        assert "\n      %s " % name in text, name
    for word in ("TypeError", "ValueError", "ArithmeticFault", "MathFunctionWarning", "KeyboardInterrupt"):
        assert word in text
    # The stub next to the package: the same arguments with the same
    # defaults, the same public names, and every attribute of a result.
    stub_path = os.path.join(os.path.dirname(skycov.__file__), "__init__.pyi")
    stub = ast.parse(open(stub_path).read())
    functions = {node.name: node for node in stub.body if isinstance(node, ast.FunctionDef)}
    classes = {node.name: node for node in stub.body if isinstance(node, ast.ClassDef)}
    arguments = functions["coverage"].args
    stub_defaults = [None] * (len(arguments.args) - len(arguments.defaults)) + [
        ast.literal_eval(d) for d in arguments.defaults
    ]
    assert [(a.arg, d) for a, d in zip(arguments.args, stub_defaults)] == [
        (p.name, None if p.default is inspect.Parameter.empty else p.default) for p in signature.parameters.values()
    ]
    variables = {node.target.id for node in stub.body if isinstance(node, ast.AnnAssign)}
    assert sorted(list(functions) + list(classes) + list(variables)) == sorted(skycov.__all__)
    result = call()
    for node in classes["Coverage"].body:
        name = node.target.id if isinstance(node, ast.AnnAssign) else node.name
        if not name.startswith("_"):
            assert hasattr(result, name), name
    stub_names = {n.target.id if isinstance(n, ast.AnnAssign) else n.name for n in classes["Coverage"].body}
    assert set(skycov.Coverage.__slots__) | {"orbit_height_km", "orbit_inclination_deg", "to_dataframe"} <= stub_names


def test_version_is_the_programs():
    status, out, _ = run_program("--version")
    assert status == 0
    assert out.splitlines()[0] == "skycov " + skycov.__version__
