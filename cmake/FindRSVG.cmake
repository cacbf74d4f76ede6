# Finds what skycov-render draws with: librsvg and cairo with its PDF and PNG
# surfaces, by pkg-config (Debian packages pkg-config, librsvg2-dev, which
# brings cairo's). Sets RSVG_FOUND and RSVG_VERSION (librsvg's) and the
# imported target PkgConfig::RSVG. Not found where pkg-config is not (nor
# with -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON).
set(RSVG_FOUND FALSE)
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(RSVG QUIET IMPORTED_TARGET librsvg-2.0 cairo cairo-pdf cairo-png)
endif()
if(RSVG_FOUND)
  set(RSVG_VERSION ${RSVG_librsvg-2.0_VERSION})
endif()
