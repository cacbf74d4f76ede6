# skycov_optional_feature(<switch> <result> <what> [NEEDS <subject>]
#                         [BUILT <detail>] [AUTO_LEAVES_OUT <reason>]
#                         [PACKAGES <package>...])
#
# Whether a part that needs libraries is built, as the cache entry <switch>
# asks: OFF (or another of CMake's false values) leaves it out, ON (or
# another of its true values) insists on it, AUTO builds it when every
# <package> is found; any other value stops the configure step. Each
# <package> is found by find_package, with the arguments in
# skycov_find_<package> if any; one not found is named as
# skycov_name_<package> (else by its own name) with the Debian package that
# brings it, skycov_debian_<package>. Sets <result> to ON or OFF and says in
# one line what is built and why: "building <what><detail>" where found,
# @VAR@ in <detail> replaced by what the finding set; under AUTO, "not
# building <what>: not found: ..."; under ON, "<subject> what was not found:
# ..." (<subject> is "<what> needs" unless given), which stops the configure
# step. A non-empty <reason> leaves the part out under AUTO without looking
# for its packages ("not building <what>, <reason>").
function(skycov_optional_feature switch result what)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "NEEDS;BUILT;AUTO_LEAVES_OUT" "PACKAGES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "skycov_optional_feature(${switch}): unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT DEFINED arg_NEEDS)
    set(arg_NEEDS "${what} needs")
  endif()

  string(TOUPPER "${${switch}}" choice)
  if(choice MATCHES "^(ON|YES|TRUE|Y|0*[1-9][0-9]*)$")
    set(choice ON)
  elseif(choice MATCHES "^(OFF|NO|FALSE|N|IGNORE|NOTFOUND|.*-NOTFOUND|0+)?$")
    set(choice OFF)
  elseif(NOT choice STREQUAL "AUTO")
    message(FATAL_ERROR "skycov: ${switch}=${${switch}} is not a choice: use AUTO, ON or OFF")
  endif()

  set(build OFF)
  if(choice STREQUAL "OFF")
    message(STATUS "skycov: not building ${what} (${switch}=OFF)")
  elseif(choice STREQUAL "AUTO" AND NOT "${arg_AUTO_LEAVES_OUT}" STREQUAL "")
    message(STATUS "skycov: not building ${what}, ${arg_AUTO_LEAVES_OUT} (${switch}=AUTO)")
  else()
    set(missing "")
    foreach(package IN LISTS arg_PACKAGES)
      find_package(${package} ${skycov_find_${package}} QUIET)
      if(NOT ${package}_FOUND)
        set(name ${package})
        if(DEFINED skycov_name_${package})
          set(name "${skycov_name_${package}}")
        endif()
        list(APPEND missing "${name} (Debian: ${skycov_debian_${package}})")
      endif()
    endforeach()
    list(JOIN missing ", " missing_text)
    if(missing_text STREQUAL "")
      set(build ON)
      string(CONFIGURE "${arg_BUILT}" built @ONLY)
      message(STATUS "skycov: building ${what}${built} (${switch}=${choice})")
    elseif(choice STREQUAL "ON")
      message(FATAL_ERROR "skycov: ${arg_NEEDS} what was not found: ${missing_text} (${switch}=ON)")
    else()
      message(STATUS "skycov: not building ${what}: not found: ${missing_text} (${switch}=AUTO)")
    endif()
  endif()
  set(${result} ${build} PARENT_SCOPE)
endfunction()
