#include "geometry/vector_math.hpp"

#include <atomic>

#if SKYCOV_VECTOR_MATH
#include <sleef.h>
#if defined(__x86_64__)
#include <immintrin.h>
#define SKYCOV_VECTOR_AVX 1
#endif
#endif

namespace geometry::vector_math {

#if SKYCOV_VECTOR_MATH

namespace {

// The library's deterministic functions without fused multiply-adds (the
// "cinz" family): the same bits from the 4-lane AVX form and the scalar one.
struct Scalar {
  static double cos(double x) { return Sleef_cinz_cosd1_u10purec(x); }
  static double sin(double x) { return Sleef_cinz_sind1_u10purec(x); }
  static double tan(double x) { return Sleef_cinz_tand1_u10purec(x); }
  static double asin(double x) { return Sleef_cinz_asind1_u10purec(x); }
  static double acos(double x) { return Sleef_cinz_acosd1_u10purec(x); }
  static double atan2(double y, double x) { return Sleef_cinz_atan2d1_u10purec(y, x); }
};

std::atomic<bool> scalar_forced{false};

#if SKYCOV_VECTOR_AVX
bool avx_here() {
  static const bool here = __builtin_cpu_supports("avx");
  return here;
}

#define SKYCOV_AVX __attribute__((target("avx")))

// The library's header declares its AVX forms only to code compiled for AVX;
// this file is compiled for the machine's baseline and takes them only where
// the processor has AVX.
extern "C" {
__m256d Sleef_cinz_cosd4_u10avx(__m256d);
__m256d Sleef_cinz_sind4_u10avx(__m256d);
__m256d Sleef_cinz_tand4_u10avx(__m256d);
__m256d Sleef_cinz_asind4_u10avx(__m256d);
__m256d Sleef_cinz_acosd4_u10avx(__m256d);
__m256d Sleef_cinz_atan2d4_u10avx(__m256d, __m256d);
}

// One function over 4 lanes at a time; the tail takes the scalar form.
#define SKYCOV_AVX_UNARY(name, scalar)                                                     \
  SKYCOV_AVX void name##_avx(const double* in, double* out, int n) {                       \
    int i = 0;                                                                             \
    for (; i + 4 <= n; i += 4) _mm256_storeu_pd(out + i, scalar(_mm256_loadu_pd(in + i))); \
    for (; i < n; ++i) out[i] = Scalar::name(in[i]);                                       \
  }
SKYCOV_AVX_UNARY(cos, Sleef_cinz_cosd4_u10avx)
SKYCOV_AVX_UNARY(sin, Sleef_cinz_sind4_u10avx)
SKYCOV_AVX_UNARY(tan, Sleef_cinz_tand4_u10avx)
SKYCOV_AVX_UNARY(asin, Sleef_cinz_asind4_u10avx)
SKYCOV_AVX_UNARY(acos, Sleef_cinz_acosd4_u10avx)
#undef SKYCOV_AVX_UNARY

SKYCOV_AVX void atan2_avx(const double* y, const double* x, double* out, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4)
    _mm256_storeu_pd(out + i, Sleef_cinz_atan2d4_u10avx(_mm256_loadu_pd(y + i), _mm256_loadu_pd(x + i)));
  for (; i < n; ++i) out[i] = Scalar::atan2(y[i], x[i]);
}

bool take_avx() { return avx_here() && !scalar_forced.load(std::memory_order_relaxed); }
#else
bool take_avx() { return false; }
#endif

}  // namespace

bool available() { return true; }

const char* width() { return take_avx() ? "avx" : "scalar"; }

void force_scalar(bool scalar) { scalar_forced.store(scalar, std::memory_order_relaxed); }

#if SKYCOV_VECTOR_AVX
#define SKYCOV_UNARY(name)                                    \
  void name(const double* in, double* out, int n) {           \
    if (take_avx()) return name##_avx(in, out, n);            \
    for (int i = 0; i < n; ++i) out[i] = Scalar::name(in[i]); \
  }
#else
#define SKYCOV_UNARY(name)                                    \
  void name(const double* in, double* out, int n) {           \
    for (int i = 0; i < n; ++i) out[i] = Scalar::name(in[i]); \
  }
#endif
SKYCOV_UNARY(cos)
SKYCOV_UNARY(sin)
SKYCOV_UNARY(tan)
SKYCOV_UNARY(asin)
SKYCOV_UNARY(acos)
#undef SKYCOV_UNARY

void atan2(const double* y, const double* x, double* out, int n) {
#if SKYCOV_VECTOR_AVX
  if (take_avx()) return atan2_avx(y, x, out, n);
#endif
  for (int i = 0; i < n; ++i) out[i] = Scalar::atan2(y[i], x[i]);
}

#else  // without the library

bool available() { return false; }
const char* width() { return "none"; }
void force_scalar(bool) {}
void cos(const double*, double*, int) {}
void sin(const double*, double*, int) {}
void tan(const double*, double*, int) {}
void asin(const double*, double*, int) {}
void acos(const double*, double*, int) {}
void atan2(const double*, const double*, double*, int) {}

#endif

}  // namespace geometry::vector_math
