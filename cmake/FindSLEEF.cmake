# Finds SLEEF, the vector math library (Debian package libsleef-dev), which
# ships no CMake package of its own: sets SLEEF_FOUND, SLEEF_INCLUDE_DIR and
# SLEEF_LIBRARY, and the imported target SLEEF::SLEEF. Debian puts its header
# and library in the multiarch directories (/usr/include/<triplet>,
# /usr/lib/<triplet>); a cross build looks for the target's there too
# (apt-get install libsleef-dev:arm64), which lie outside its find root.
set(skycov_sleef_paths "")
if(CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE)
  set(skycov_sleef_paths /usr/include/${CMAKE_LIBRARY_ARCHITECTURE} /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
endif()
find_path(SLEEF_INCLUDE_DIR sleef.h PATHS ${skycov_sleef_paths} CMAKE_FIND_ROOT_PATH_BOTH)
find_library(SLEEF_LIBRARY sleef PATHS ${skycov_sleef_paths} CMAKE_FIND_ROOT_PATH_BOTH)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(SLEEF REQUIRED_VARS SLEEF_LIBRARY SLEEF_INCLUDE_DIR)
if(SLEEF_FOUND AND NOT TARGET SLEEF::SLEEF)
  add_library(SLEEF::SLEEF UNKNOWN IMPORTED)
  set_target_properties(SLEEF::SLEEF PROPERTIES IMPORTED_LOCATION ${SLEEF_LIBRARY} INTERFACE_INCLUDE_DIRECTORIES
                                                                                 ${SLEEF_INCLUDE_DIR})
endif()
mark_as_advanced(SLEEF_INCLUDE_DIR SLEEF_LIBRARY)
