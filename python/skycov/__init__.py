"""skycov: how long a satellite in a circular low Earth orbit stays above given
elevations, seen from given latitudes, in average minutes per day.

skycov.coverage() computes the cells of one orbit or of a sweep of orbits and
returns them as numpy arrays shaped (orbit, latitude, elevation);
skycov.passes() lists every pass of a window, one array per column. The
figures are those of the program skycov, bit for bit. See help(skycov.coverage)
and help(skycov.passes).
"""

import warnings

from . import _skycov
from ._version import __version__

# The time-domain figures (revisit=True), in the order of the program's
# columns: each over the station longitudes' mean, then each of the worst.
REVISIT_FIGURES = _skycov.revisit_figures + tuple(name + "_worst" for name in _skycov.revisit_figures)

# The columns of skycov.passes(), those of the program's --pass-list CSV.
PASS_COLUMNS = _skycov.pass_columns

# The evaluation of coverage() that names none, the command line's default:
# "vector" where this build has the vector math library, else "sound".
DEFAULT_EVALUATION = _skycov.default_evaluation

__all__ = [
    "coverage",
    "Coverage",
    "passes",
    "ArithmeticFault",
    "MathFunctionWarning",
    "REVISIT_FIGURES",
    "PASS_COLUMNS",
    "DEFAULT_EVALUATION",
    "__version__",
]


class MathFunctionWarning(RuntimeWarning):
    """A math function of the model met an argument outside its domain.

    The program writes such a report as a line on standard error
    ("sqrt: DOMAIN error", "sin: TLOSS error") and goes on with the fixed
    value the function yields; the module warns once per distinct report of
    a call, with the count of its reports. The attributes: `report` (the
    line), `count`.
    """

    def __init__(self, report, count):
        times = "once" if count == 1 else "%d times" % count
        super().__init__("%s (reported %s)" % (report, times))
        self.report = report
        self.count = count

    def __reduce__(self):
        return type(self), (self.report, self.count)


class ArithmeticFault(ArithmeticError):
    """An arithmetic fault ended the computation, as it ends a run of the
    program: M6101 (an invalid operation, such as 0/0), M6103 (a non-zero
    number divided by zero) or M6104 (a result too large for a double).

    The attributes: `code` ("M6104"); str() is the program's text,
    "run-time error M6104: MATH - floating-point error: overflow".
    """

    def __init__(self, code, text):
        super().__init__(text)
        self.code = code

    def __reduce__(self):
        return type(self), (self.code, str(self))


class Coverage:
    """The cells of skycov.coverage(): the inputs and the figures.

    Inputs (1-dimensional float64 arrays, as given): `heights_km`,
    `inclinations_deg`, `latitudes_deg`, `elevations_deg`; and `step_deg`,
    `passes`, `evaluation` (its name), `shard` (the pair (K, N), (1, 1) for
    the whole sweep). The
    orbits of the sweep are every height with every inclination, heights
    outer: orbit i has height heights_km[i // len(inclinations_deg)] and
    inclination inclinations_deg[i % len(inclinations_deg)].

    `orbits`, a range, holds the indices of the sweep's orbits that the
    figures hold, in order: range(0, M) for the whole sweep of M orbits, the
    shard's part of it otherwise, so that figure[o] is that of orbit
    orbits[o] (of height orbit_height_km[o] and inclination
    orbit_inclination_deg[o]). The N shards' figures, concatenated along the
    first axis in the order of K, are those of the whole sweep, bit for bit;
    each shard's orbits begin where the previous one's end.

    Figures (float64 arrays shaped (orbit, latitude, elevation)):
      minutes_per_day    average minutes per day above the elevation
      slant_range_km     the longest line of sight at the elevation
    and with passes=True (else None):
      passes_per_day     passes per day (0 where no pass reaches the cell)
      mean_pass_min      the mean pass, minutes (NaN where there is no pass)
      longest_pass_min   the longest pass, minutes (NaN where there is none)
    and with revisit=True (else None), the satellites followed in time over
    the window, each the mean over the station longitudes:
      coverage_percent      share of the window with a satellite in sight
      gaps_per_day          gaps (no satellite in sight) per day
      mean_gap_min          the mean gap, minutes
      max_gap_min           the longest gap, minutes
      time_average_gap_min  the length of the gap a random moment falls in
      mean_response_min     the mean wait from a random moment to a contact
      accesses_per_day      accesses (a satellite in sight) per day
      mean_access_min       the mean access, minutes (NaN without an access)
    and each again with "_worst" (coverage_percent_worst, ...), the worst
    station longitude's: the least coverage, accesses per day and mean
    access, the most of every gap figure. REVISIT_FIGURES names all 16.
    `revisit` holds what they were taken over (None without them): a dict
    of days, longitudes (None with station longitudes),
    station_longitudes_deg (an array, or None), node_longitude_deg, walker
    (T, P, F) and j2.

    A sweep's figures of one latitude and elevation as a (height,
    inclination) grid: result.minutes_per_day[:, j, l].reshape(
    len(result.heights_km), len(result.inclinations_deg)).
    """

    __slots__ = (
        "heights_km",
        "inclinations_deg",
        "latitudes_deg",
        "elevations_deg",
        "step_deg",
        "passes",
        "evaluation",
        "shard",
        "orbits",
        "minutes_per_day",
        "slant_range_km",
        "passes_per_day",
        "mean_pass_min",
        "longest_pass_min",
        "revisit",
    ) + REVISIT_FIGURES

    def __init__(self, computed):
        self.__setstate__(dict(computed, shard=tuple(computed["shard"]), orbits=range(*computed["orbits"])))

    # Pickled by every protocol as the dict of its attributes.
    def __getstate__(self):
        return {name: getattr(self, name) for name in self.__slots__}

    def __setstate__(self, state):
        for name in self.__slots__:
            setattr(self, name, state[name])

    @property
    def orbit_height_km(self):
        """The height of each orbit of the figures, km: a 1-dimensional
        array."""
        import numpy

        return self.heights_km[numpy.arange(self.orbits.start, self.orbits.stop) // len(self.inclinations_deg)]

    @property
    def orbit_inclination_deg(self):
        """The inclination of each orbit of the figures, degrees: a
        1-dimensional array."""
        import numpy

        return self.inclinations_deg[numpy.arange(self.orbits.start, self.orbits.stop) % len(self.inclinations_deg)]

    def to_dataframe(self):
        """The cells as a pandas DataFrame, the long table of the program's
        CSV (a shard's: that of --shard K/N, whose index counts from 0 all the
        same): one row per orbit, latitude and elevation in that order, with the
        CSV's columns height_km, inclination_deg, step_deg, latitude_deg,
        elevation_deg, minutes_per_day, with passes=True passes_per_day,
        mean_pass_min and longest_pass_min, with revisit=True the 16
        time-domain figures (NaN where the CSV field is empty), then
        slant_range_km. Needs pandas."""
        try:
            import pandas
        except ImportError as missing:
            raise ImportError("Coverage.to_dataframe needs pandas (Debian: python3-pandas)") from missing
        import numpy

        latitudes, elevations = len(self.latitudes_deg), len(self.elevations_deg)
        cells = self.minutes_per_day.size
        columns = {
            "height_km": numpy.repeat(self.orbit_height_km, latitudes * elevations),
            "inclination_deg": numpy.repeat(self.orbit_inclination_deg, latitudes * elevations),
            "step_deg": numpy.full(cells, self.step_deg),
            "latitude_deg": numpy.tile(numpy.repeat(self.latitudes_deg, elevations), cells // (latitudes * elevations)),
            "elevation_deg": numpy.tile(self.elevations_deg, cells // elevations),
            "minutes_per_day": self.minutes_per_day.reshape(-1),
        }
        if self.passes:
            for name in ("passes_per_day", "mean_pass_min", "longest_pass_min"):
                columns[name] = getattr(self, name).reshape(-1)
        if self.revisit is not None:
            for name in REVISIT_FIGURES:
                columns[name] = getattr(self, name).reshape(-1)
        columns["slant_range_km"] = self.slant_range_km.reshape(-1)
        return pandas.DataFrame(columns)

    def __repr__(self):
        orbits, latitudes, elevations = self.minutes_per_day.shape
        sweep = len(self.heights_km) * len(self.inclinations_deg)
        return "<skycov.Coverage: %d orbit%s x %d latitude%s x %d elevation%s, step %r%s%s%s>" % (
            orbits,
            "" if orbits == 1 else "s",
            latitudes,
            "" if latitudes == 1 else "s",
            elevations,
            "" if elevations == 1 else "s",
            self.step_deg,
            ", with passes" if self.passes else "",
            "" if self.revisit is None else ", revisit over %r days" % self.revisit["days"],
            "" if self.shard == (1, 1) else ", shard %d/%d of %d orbits" % (*self.shard, sweep),
        )


def coverage(
    height_km,
    inclination_deg,
    latitudes_deg=None,
    elevations_deg=None,
    step_deg=0.1,
    passes=False,
    threads=None,
    shard=None,
    revisit=False,
    days=None,
    walker=None,
    j2=None,
    longitudes=None,
    station_longitudes=None,
    node_longitude=None,
    evaluation=None,
):
    """Average minutes per day above each elevation, seen from each latitude.

    The cells of every orbit (every height with every inclination, heights
    outer), latitude and elevation, bit for bit those of the program skycov
    given the same values (skycov --height H --inclination I --latitudes ...
    --elevations ... --step S --evaluation E --format csv).

    Arguments (a number, or a sequence or 1-dimensional array of numbers,
    where it says so; an array is also what numpy.asarray makes of an
    argument such as a pandas Series):
      height_km        mean height above the Earth, above 0: number or sequence
      inclination_deg  inclination, 0 to 180: number or sequence
      latitudes_deg    observer latitudes, -90 to 90, at most 1801: number or
                       sequence; None: 0.1, 20, 34, 42, 64 and 89.9
      elevations_deg   elevations, 0 to below 90, at most 90: number or
                       sequence; None: 0, 5, 10, 30 and 70
      step_deg         step of the scan of the node's longitude, above 0 and
                       at most 360 (0.1: figures to keep; use a step that
                       divides 360)
      passes           also the passes per day and the mean and longest pass
      evaluation       how the scan evaluates the model, as the program's
                       --evaluation: "vector" (double precision with vector
                       math, many node positions at once), "sound" (the
                       extended format, with a sound form where the literal
                       formulas lose their digits: the same figures in
                       every build) or "literal" (the formulas as they
                       stand: the figures of the program's dialogue, with
                       their math functions' reports and faults); None:
                       the program's default, DEFAULT_EVALUATION, "vector"
                       where this build has the vector math library, else
                       "sound"
      threads          threads of the scan, 1 to 1024; None: every CPU the
                       process may use. The figures do not depend on it.
      shard            None: every orbit; a pair (K, N) of whole numbers, a
                       tuple or a list, 1 <= K <= N, N at most the count of
                       orbits: only the K-th of N near-equal parts of the
                       orbits, in order, as the program's --shard K/N (the
                       first M mod N parts of M orbits hold one orbit more
                       than the others). The result's `orbits` says which
                       orbits of the sweep it holds; the N parts' figures,
                       concatenated along the orbit axis in the order of K,
                       are those of the whole sweep, bit for bit.
      revisit          also the time-domain figures: the satellites followed
                       in time over a window, as the program's --revisit
                       (skycov ... --revisit --days D --walker T/P/F ...).
                       At time 0 the first plane's ascending node lies at
                       node_longitude with a satellite on it; the height is
                       the mean semi-major axis less the Earth's radius.
    and with revisit=True alone (each None: the program's default):
      days             the window, days from time 0, above 0 and at most
                       3650; None: 30
      walker           a Walker delta pattern (T, P, F), a tuple or a list:
                       T satellites (1 to 1000) in P planes (T divisible by
                       P), phasing 0 <= F < P; None: (1, 1, 0), one
                       satellite
      j2               False: two-body motion, without the secular J2
                       rates; None or True: with them
      longitudes       the figures over this many evenly spaced station
                       longitudes, 1 to 3600; None: 36
      station_longitudes  the figures over these station longitudes
                       instead, -180 to 360 degrees, at most 3600: number
                       or sequence (not with longitudes)
      node_longitude   Earth-fixed longitude of the first plane's node at
                       time 0, -180 to 360 degrees; None: 0

    Returns a Coverage: the inputs, the indices of its orbits in the sweep
    (orbits, a range), and the figures as float64 arrays shaped
    (orbit, latitude, elevation): minutes_per_day, slant_range_km, and with
    passes passes_per_day, mean_pass_min and longest_pass_min (NaN where a
    cell has no pass), and with revisit the 16 time-domain figures
    (REVISIT_FIGURES; NaN where the program's CSV has an empty field).
    Coverage.to_dataframe() gives the program's CSV as a
    pandas DataFrame.

    The scan runs without the interpreter's lock, on the threads asked for
    (under a limit on the address space, ulimit -v, on as many as it leaves
    room for). Ctrl-C stops it with KeyboardInterrupt within some 10
    milliseconds or, in a scan of many latitudes at a fine step, where each
    thread scans a whole latitude at a time, within about twice the time
    one thread takes to scan a latitude near a pole, whichever is longer;
    its threads end within that time after it. With the five default elevations one thread takes some 65 ms
    for a latitude near a pole at step 0.002 (a third of that at the
    equator), four times as long at step 0.0005, longer with more
    elevations.

    Raises:
      TypeError        an argument of the wrong type (a string, a bool, a
                       nested sequence; an evaluation that is not a str)
      ValueError       a value the program's command line refuses, with its
                       reason ("height_km: -1 is not above 0"), and what the
                       model cannot take (a step too fine, a height below
                       about 9.4e-14 km, a malformed Walker pattern: "walker:
                       24/5/1: T is not divisible by P"), an argument of
                       the time-domain figures without revisit=True, an
                       evaluation that is none of "literal", "sound" and
                       "vector" or "vector" where this build lacks it
                       ("evaluation: 'fast' is not one of literal, sound,
                       vector"); nothing is computed
      ArithmeticFault  (an ArithmeticError) an arithmetic fault ended the
                       computation: its code (M6101, M6103, M6104) is in the
                       message and in .code

    Warns:
      MathFunctionWarning  a math function met an argument outside its
                       domain (the program's "sqrt: DOMAIN error" lines): one
                       warning per distinct report, with its count; the
                       computation goes on with the function's fixed value.
    """
    computed = _skycov.compute(
        height_km,
        inclination_deg,
        latitudes_deg,
        elevations_deg,
        step_deg,
        passes,
        threads,
        shard,
        revisit,
        days,
        walker,
        j2,
        longitudes,
        station_longitudes,
        node_longitude,
        evaluation,
    )
    for report, count in computed["reports"]:
        warnings.warn(MathFunctionWarning(report, count), stacklevel=2)
    if computed["fault"] is not None:
        raise ArithmeticFault(*computed["fault"])
    return Coverage(computed)


def passes(
    height_km,
    inclination_deg,
    latitudes_deg=None,
    elevations_deg=None,
    station_longitudes=None,
    days=30,
    walker=(1, 1, 0),
    j2=True,
    node_longitude=0,
    longitudes=None,
    shard=None,
    max_passes=1000000,
    as_frame=False,
):
    """Every pass of the window: when each satellite enters and leaves each
    station's visibility circle of each elevation, and how high it gets.

    The passes of the program's pass list, bit for bit (skycov --height H
    --inclination I --latitudes ... --elevations ... --station-longitude ...
    --days D --walker T/P/F --pass-list --format csv), in its order: for
    each orbit (every height with every inclination, heights outer), each
    latitude, each station longitude, each elevation and each satellite,
    that satellite's passes in time order.

    The motion is that of skycov.coverage(..., revisit=True): at time 0 the
    first plane's ascending node lies at node_longitude with a satellite on
    it; the height is the mean semi-major axis less the Earth's radius.
    Arguments, each checked as skycov.coverage checks it:
      height_km, inclination_deg, latitudes_deg, elevations_deg  the
                       orbits and the stations' latitudes and elevations,
                       each a number or a sequence, as skycov.coverage takes
                       them (None: the program's latitudes and elevations)
      station_longitudes  the stations' Earth-fixed longitudes, -180 to 360
                       degrees, at most 3600: number or sequence; None:
                       `longitudes` evenly spaced ones from 0
      days             the window, days from time 0, above 0 and at most 3650
      walker           a Walker delta pattern (T, P, F), a tuple or a list:
                       T satellites (1 to 1000) in P planes (T divisible by
                       P), phasing 0 <= F < P; (1, 1, 0): one satellite
      j2               False: two-body motion, without the secular J2 rates
      node_longitude   Earth-fixed longitude of the first plane's node at
                       time 0, -180 to 360 degrees
      longitudes       without station_longitudes, this many evenly spaced
                       station longitudes (360 k / N degrees), 1 to 3600;
                       None: 36 (not with station_longitudes)
      shard            None: every orbit; a pair (K, N): the K-th of N
                       near-equal parts of the orbits, as skycov.coverage's
      max_passes       the most passes the call holds, 1 to 100000000: a
                       list with more raises ValueError once it has found one
                       more. A pass takes 96 bytes of the arrays, and 88 more
                       while the list is made: a million some 200 MB.
      as_frame         True: a pandas DataFrame (needs pandas) in place of
                       the dict
    (None for days, walker, j2 or node_longitude is its default.) One call
    computes at most 100000 orbits, as one run of the program.

    Returns a dict of 1-dimensional numpy arrays, one per column of the
    program's CSV, in its order (PASS_COLUMNS), a pass per entry:
      satellite, plane, slot  (int64) the satellite, from 0, plane by plane;
                       its plane and its slot in the plane, from 0
      height_km, inclination_deg  the orbit
      latitude_deg, station_longitude_deg, elevation_deg  the station and
                       the elevation
      start_min, end_min  minutes from time 0, clipped to the window: a
                       pass under way at 0 starts at 0, one under way at its
                       end ends there
      duration_min     end_min - start_min, as the program computes it
      highest_elevation_deg  the highest elevation of the pass (over its
                       part in the window), degrees
    A station that no satellite reaches has no pass: every array is empty.
    With as_frame=True, the same columns as a DataFrame: the program's CSV.

    The list is made without the interpreter's lock, on the calling thread;
    Ctrl-C stops it with KeyboardInterrupt within some 10 milliseconds.

    Raises:
      TypeError        an argument of the wrong type
      ValueError       a value the program's command line refuses, with its
                       reason ("days: -1 is not above 0"), a sweep of more
                       orbits than one call computes, a list of more than
                       max_passes passes; the first two before anything is
                       computed
    """
    import numpy

    pandas = None
    if isinstance(as_frame, (bool, numpy.bool_)) and as_frame:  # pandas first, before the list is made
        try:
            import pandas
        except ImportError as missing:
            raise ImportError("skycov.passes(..., as_frame=True) needs pandas (Debian: python3-pandas)") from missing
    columns = _skycov.pass_list(
        height_km,
        inclination_deg,
        latitudes_deg,
        elevations_deg,
        station_longitudes,
        days,
        walker,
        j2,
        node_longitude,
        longitudes,
        shard,
        max_passes,
        as_frame,
    )
    return pandas.DataFrame(columns) if as_frame else columns
