// The vector evaluation's math functions: each over an array of doubles, in
// double precision, with one algorithm whatever the vector unit, so that
// every element's bits depend on its argument alone, neither on the width
// taken at run time nor on its place in the array.
#pragma once

namespace geometry::vector_math {

// Whether this build has the vector math library (Debian package
// libsleef-dev); without it the functions below must not be called.
bool available();

// The lanes of the widest vector unit of this machine that the functions
// take: 8 (AVX-512), 4 (AVX), 2 (Advanced SIMD, on 64-bit Arm) or 1 (one
// element at a time, the same algorithm and the same bits); 0 without the
// library.
int widest_lanes();
// The lanes taken now, and a bound on them for the tests that hold the widths
// to the same bits: 0 lets the widest be taken.
int taken_lanes();
void force_lanes(int lanes);

// out[i] = f(in[i]) for i < n; out may be in. Within 1 ulp of the exact
// value (the library's bound); the arguments may be anything, a NaN
// or an infinity gives a NaN.
void cos(const double* in, double* out, int n);
void sin(const double* in, double* out, int n);
void tan(const double* in, double* out, int n);
void asin(const double* in, double* out, int n);
void acos(const double* in, double* out, int n);
// out[i] = atan2(y[i], x[i]).
void atan2(const double* y, const double* x, double* out, int n);

}  // namespace geometry::vector_math
