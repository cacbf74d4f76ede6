// The working format of the model's arithmetic, chosen when the program is
// configured (SKYCOV_EXTENDED): x87 hardware, or the same format in software.
// Each backend gives
//   num::extended                a value: + - * / and comparisons among
//                                values, doubles and integer counts, and
//                                negation;
//   num::to_double(x)            the rounding to double of a store;
//   num::is_nan, num::is_finite  the classification that the fault checks need;
//   num::overflow_edge           the smallest magnitude that stores as infinity;
//   num::extended_backend        its name, "x87" or "soft".
#pragma once

#if defined(SKYCOV_EXTENDED_SOFT)
#include "numeric/soft_backend.hpp"
#else
#include "numeric/x87.hpp"
#endif
