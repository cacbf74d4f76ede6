// The vector evaluation's math functions: each over an array of doubles, in
// double precision, with one algorithm whatever the vector unit, so that
// every element's bits depend on its argument alone, neither on the width
// taken at run time nor on its place in the array.
#pragma once

namespace geometry::vector_math {

// Whether this build has the vector math library (Debian package
// libsleef-dev); without it the functions below must not be called.
bool available();

// The vector unit the functions take on this machine: "avx" (4 lanes) or
// "scalar" (one element at a time, the same algorithm and the same bits).
const char* width();
// Forces the scalar form (true) or lets the widest unit be taken (false);
// for the tests that hold the widths to the same bits.
void force_scalar(bool scalar);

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
