// The floor of a whole run: a C++ program that reads three numbers and prints
// one line, nothing else.
#include <cstdio>

int main() {
  double height = 0.0;
  double inclination = 0.0;
  double step = 0.0;
  if (std::scanf("%lf %lf %lf", &height, &inclination, &step) != 3) return 1;
  std::printf("%.1f %.1f %.4f\n", height, inclination, step);
  return 0;
}
