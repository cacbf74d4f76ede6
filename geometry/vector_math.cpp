#include "geometry/vector_math.hpp"

#include <atomic>

#if SKYCOV_VECTOR_MATH
#include <sleef.h>
#if defined(__x86_64__)
#include <immintrin.h>
#define SKYCOV_VECTOR_AVX 1
#elif defined(__aarch64__)
#include <arm_neon.h>
#define SKYCOV_VECTOR_NEON 1
#endif
#endif

namespace geometry::vector_math {

// The functions of one argument, for the macros below.
#define SKYCOV_FUNCTIONS(X) X(cos) X(sin) X(tan) X(asin) X(acos)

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

std::atomic<int> forced_lanes{0};  // 0: the widest

// One function over `lanes` lanes at a time; the tail takes the scalar form.
#define SKYCOV_UNARY_LANES(name, target, suffix, lanes, load, store, library) \
  target void name##_##suffix(const double* in, double* out, int n) {         \
    int i = 0;                                                                \
    for (; i + lanes <= n; i += lanes) store(out + i, library(load(in + i))); \
    for (; i < n; ++i) out[i] = Scalar::name(in[i]);                          \
  }
#define SKYCOV_ATAN2_LANES(target, suffix, lanes, load, store, library)                   \
  target void atan2_##suffix(const double* y, const double* x, double* out, int n) {      \
    int i = 0;                                                                            \
    for (; i + lanes <= n; i += lanes) store(out + i, library(load(y + i), load(x + i))); \
    for (; i < n; ++i) out[i] = Scalar::atan2(y[i], x[i]);                                \
  }

#if SKYCOV_VECTOR_AVX
#define SKYCOV_AVX __attribute__((target("avx")))
#define SKYCOV_AVX512 __attribute__((target("avx512f")))

// The library's header declares its AVX forms only to code compiled for AVX;
// this file is compiled for the machine's baseline and takes them only where
// the processor has AVX. Each is declared for the unit it takes, so that its
// vector arguments pass as that unit passes them (clang refuses them else).
extern "C" {
SKYCOV_AVX __m256d Sleef_cinz_cosd4_u10avx(__m256d);
SKYCOV_AVX __m256d Sleef_cinz_sind4_u10avx(__m256d);
SKYCOV_AVX __m256d Sleef_cinz_tand4_u10avx(__m256d);
SKYCOV_AVX __m256d Sleef_cinz_asind4_u10avx(__m256d);
SKYCOV_AVX __m256d Sleef_cinz_acosd4_u10avx(__m256d);
SKYCOV_AVX __m256d Sleef_cinz_atan2d4_u10avx(__m256d, __m256d);
SKYCOV_AVX512 __m512d Sleef_cinz_cosd8_u10avx512fnofma(__m512d);
SKYCOV_AVX512 __m512d Sleef_cinz_sind8_u10avx512fnofma(__m512d);
SKYCOV_AVX512 __m512d Sleef_cinz_tand8_u10avx512fnofma(__m512d);
SKYCOV_AVX512 __m512d Sleef_cinz_asind8_u10avx512fnofma(__m512d);
SKYCOV_AVX512 __m512d Sleef_cinz_acosd8_u10avx512fnofma(__m512d);
SKYCOV_AVX512 __m512d Sleef_cinz_atan2d8_u10avx512fnofma(__m512d, __m512d);
}

// 4 (AVX) or 8 (AVX-512) lanes.
#define SKYCOV_UNARY(name)                                                                                      \
  SKYCOV_UNARY_LANES(name, SKYCOV_AVX, avx, 4, _mm256_loadu_pd, _mm256_storeu_pd, Sleef_cinz_##name##d4_u10avx) \
  SKYCOV_UNARY_LANES(name, SKYCOV_AVX512, avx512, 8, _mm512_loadu_pd, _mm512_storeu_pd,                         \
                     Sleef_cinz_##name##d8_u10avx512fnofma)
SKYCOV_FUNCTIONS(SKYCOV_UNARY)
#undef SKYCOV_UNARY
SKYCOV_ATAN2_LANES(SKYCOV_AVX, avx, 4, _mm256_loadu_pd, _mm256_storeu_pd, Sleef_cinz_atan2d4_u10avx)
SKYCOV_ATAN2_LANES(SKYCOV_AVX512, avx512, 8, _mm512_loadu_pd, _mm512_storeu_pd, Sleef_cinz_atan2d8_u10avx512fnofma)

// The lanes this machine has: 8, 4 or 1, found once as the program starts
// (a function's static took a guard on every call, 2 % of a vector run).
int find_widest() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") ? 8 : __builtin_cpu_supports("avx") ? 4 : 1;
}
const int widest_found = find_widest();
int widest() { return widest_found; }
#elif SKYCOV_VECTOR_NEON
// Every 64-bit Arm processor has the 2-lane Advanced SIMD unit; its forms of
// the same functions (without fused multiply-adds, as the others).
#define SKYCOV_UNARY(name) \
  SKYCOV_UNARY_LANES(name, , neon, 2, vld1q_f64, vst1q_f64, Sleef_cinz_##name##d2_u10advsimdnofma)
SKYCOV_FUNCTIONS(SKYCOV_UNARY)
#undef SKYCOV_UNARY
SKYCOV_ATAN2_LANES(, neon, 2, vld1q_f64, vst1q_f64, Sleef_cinz_atan2d2_u10advsimdnofma)
int widest() { return 2; }
#else
int widest() { return 1; }
#endif
#undef SKYCOV_UNARY_LANES
#undef SKYCOV_ATAN2_LANES

int lanes() {
  const int asked = forced_lanes.load(std::memory_order_relaxed);
  return asked == 0 || asked > widest() ? widest() : asked;
}

}  // namespace

bool available() { return true; }

int widest_lanes() { return widest(); }

int taken_lanes() { return lanes(); }

void force_lanes(int lanes) { forced_lanes.store(lanes, std::memory_order_relaxed); }

// Each function on the lanes taken, else one element at a time.
#if SKYCOV_VECTOR_AVX
#define SKYCOV_ON_LANES(name, ...)                     \
  if (lanes() == 8) return name##_avx512(__VA_ARGS__); \
  if (lanes() == 4) return name##_avx(__VA_ARGS__);
#elif SKYCOV_VECTOR_NEON
#define SKYCOV_ON_LANES(name, ...) \
  if (lanes() == 2) return name##_neon(__VA_ARGS__);
#else
#define SKYCOV_ON_LANES(name, ...)
#endif
#define SKYCOV_UNARY(name)                                    \
  void name(const double* in, double* out, int n) {           \
    SKYCOV_ON_LANES(name, in, out, n)                         \
    for (int i = 0; i < n; ++i) out[i] = Scalar::name(in[i]); \
  }
SKYCOV_FUNCTIONS(SKYCOV_UNARY)
#undef SKYCOV_UNARY

void atan2(const double* y, const double* x, double* out, int n) {
  SKYCOV_ON_LANES(atan2, y, x, out, n)
  for (int i = 0; i < n; ++i) out[i] = Scalar::atan2(y[i], x[i]);
}
#undef SKYCOV_ON_LANES

#else  // without the library

bool available() { return false; }
int widest_lanes() { return 0; }
int taken_lanes() { return 0; }
void force_lanes(int) {}
void cos(const double*, double*, int) {}
void sin(const double*, double*, int) {}
void tan(const double*, double*, int) {}
void asin(const double*, double*, int) {}
void acos(const double*, double*, int) {}
void atan2(const double*, const double*, double*, int) {}

#endif

}  // namespace geometry::vector_math
