# The types of the package skycov, for editors and type checkers.
from typing import Any, Dict, Iterable, List, Optional, Tuple, Union

import numpy
import numpy.typing
import pandas

# A number, or numbers: a sequence, a 1-dimensional array, any iterable.
_Number = Union[float, int, numpy.floating, numpy.integer]
_Numbers = Union[
    _Number,
    Iterable[_Number],
    numpy.typing.NDArray[numpy.floating],
    numpy.typing.NDArray[numpy.integer],
    pandas.Series,
]
_Cells = numpy.typing.NDArray[numpy.float64]
_Values = numpy.typing.NDArray[numpy.float64]

# What the package exports: the names below (its __all__), which
# tests/python/test_errors.py holds to the package's own list.

__version__: str

REVISIT_FIGURES: Tuple[str, ...]
PASS_COLUMNS: Tuple[str, ...]

# "vector" where this build has the vector math library, else "sound".
DEFAULT_EVALUATION: str

class MathFunctionWarning(RuntimeWarning):
    report: str
    count: int
    def __init__(self, report: str, count: int) -> None: ...

class ArithmeticFault(ArithmeticError):
    code: str
    def __init__(self, code: str, text: str) -> None: ...

class Coverage:
    heights_km: _Values
    inclinations_deg: _Values
    latitudes_deg: _Values
    elevations_deg: _Values
    step_deg: float
    passes: bool
    evaluation: str
    shard: Tuple[int, int]
    orbits: range
    minutes_per_day: _Cells
    slant_range_km: _Cells
    passes_per_day: Optional[_Cells]
    mean_pass_min: Optional[_Cells]
    longest_pass_min: Optional[_Cells]
    # With revisit=True: what the time-domain figures were taken over, and
    # the figures (None without them).
    revisit: Optional[Dict[str, Any]]
    coverage_percent: Optional[_Cells]
    gaps_per_day: Optional[_Cells]
    mean_gap_min: Optional[_Cells]
    max_gap_min: Optional[_Cells]
    time_average_gap_min: Optional[_Cells]
    mean_response_min: Optional[_Cells]
    accesses_per_day: Optional[_Cells]
    mean_access_min: Optional[_Cells]
    coverage_percent_worst: Optional[_Cells]
    gaps_per_day_worst: Optional[_Cells]
    mean_gap_min_worst: Optional[_Cells]
    max_gap_min_worst: Optional[_Cells]
    time_average_gap_min_worst: Optional[_Cells]
    mean_response_min_worst: Optional[_Cells]
    accesses_per_day_worst: Optional[_Cells]
    mean_access_min_worst: Optional[_Cells]
    @property
    def orbit_height_km(self) -> _Values: ...
    @property
    def orbit_inclination_deg(self) -> _Values: ...
    def to_dataframe(self) -> pandas.DataFrame: ...

def coverage(
    height_km: _Numbers,
    inclination_deg: _Numbers,
    latitudes_deg: Optional[_Numbers] = None,
    elevations_deg: Optional[_Numbers] = None,
    step_deg: float = 0.1,
    passes: bool = False,
    threads: Optional[int] = None,
    shard: Optional[Union[Tuple[int, int], List[int]]] = None,
    revisit: bool = False,
    days: Optional[float] = None,
    walker: Optional[Union[Tuple[int, int, int], List[int]]] = None,
    j2: Optional[bool] = None,
    longitudes: Optional[int] = None,
    station_longitudes: Optional[_Numbers] = None,
    node_longitude: Optional[float] = None,
    evaluation: Optional[str] = None,
) -> Coverage: ...

# The pass list: a dict of the columns (PASS_COLUMNS) or, with as_frame=True,
# a DataFrame of them.
def passes(
    height_km: _Numbers,
    inclination_deg: _Numbers,
    latitudes_deg: Optional[_Numbers] = None,
    elevations_deg: Optional[_Numbers] = None,
    station_longitudes: Optional[_Numbers] = None,
    days: Optional[float] = 30,
    walker: Optional[Union[Tuple[int, int, int], List[int]]] = (1, 1, 0),
    j2: Optional[bool] = True,
    node_longitude: Optional[float] = 0,
    longitudes: Optional[int] = None,
    shard: Optional[Union[Tuple[int, int], List[int]]] = None,
    max_passes: int = 1000000,
    as_frame: bool = False,
) -> Union[Dict[str, numpy.typing.NDArray[Any]], pandas.DataFrame]: ...
