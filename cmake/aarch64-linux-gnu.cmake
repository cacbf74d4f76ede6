# Cross build for 64-bit ARM Linux with Debian's cross compilers
# (g++-aarch64-linux-gnu) and the target's libraries in /usr/aarch64-linux-gnu.
# The built programs, the tests among them, run under qemu-user, which takes
# the target's dynamic loader and libraries from that directory (-L). The
# target's SLEEF, for the vector evaluation, is Debian's libsleef-dev:arm64
# (cmake/FindSLEEF.cmake looks for it in the multiarch directories).
#
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#         -DSKYCOV_GTEST_SOURCE_DIR=/usr/src/googletest -DSKYCOV_BENCH=OFF
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(SKYCOV_AARCH64_ROOT /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH ${SKYCOV_AARCH64_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# qemu-user installs qemu-aarch64, qemu-user-static qemu-aarch64-static.
find_program(SKYCOV_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(NOT SKYCOV_QEMU_AARCH64)
  message(FATAL_ERROR "no qemu-aarch64 to run the target's programs: install Debian's qemu-user")
endif()
# The target's C library is taken from that directory first, beside its
# dynamic loader: a library of the target installed by Debian's multiarch
# (libsleef-dev:arm64, in /usr/lib/aarch64-linux-gnu) would otherwise bring
# the C library of that directory, of another build than the loader, and the
# program's threads would hang. The emulator's command is kept in the build's
# cache, where whatever else runs the target's programs reads it (.ci/run:
# CMAKE_CROSSCOMPILING_EMULATOR in build-aarch64/CMakeCache.txt, a list).
set(CMAKE_CROSSCOMPILING_EMULATOR ${SKYCOV_QEMU_AARCH64} -L ${SKYCOV_AARCH64_ROOT} -E
                                  LD_LIBRARY_PATH=${SKYCOV_AARCH64_ROOT}/lib
    CACHE STRING "The command that runs the target's programs")
