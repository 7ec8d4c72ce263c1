# The version in each of its forms, and the latest changelog entry as the
# build reads it, against cases written out by hand.
# Usage: cmake -DVERSION_CMAKE=.../cmake/version.cmake -DWORK=DIR -P check_version.cmake
include(${VERSION_CMAKE})

set(failures 0)
macro(expect what actual expected)
  if(NOT "${actual}" STREQUAL "${expected}")
    message(SEND_ERROR "${what}: '${actual}', expected '${expected}'")
    math(EXPR failures "${failures} + 1")
  endif()
endmacro()

# version | shown | Windows binary version
set(cases
  "2.0.1|2.00.0001|2,0,0,1"
  "1.5.12|1.05.0012|1,5,0,12"
  "3.10.2024|3.10.2024|3,10,0,2024"
  "12.123.12345|12.123.12345|12,123,0,12345"
  "02.00.0001|2.00.0001|2,0,0,1"
  "65535.0.65535|65535.00.65535|65535,0,0,65535")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 version)
  list(GET fields 1 shown)
  list(GET fields 2 rc)
  varnoku_version_forms(${version} actual_shown actual_rc)
  expect("${version} shown" "${actual_shown}" "${shown}")
  expect("${version} binary" "${actual_rc}" "${rc}")
endforeach()

# Versions the forms cannot carry stop the configure. Each is tried in a
# configure of its own, since a fatal error ends the script that meets it.
foreach(bad IN ITEMS "2.0" "2.0.1.4" "2.0.x" "65536.0.1" "2.0.65536")
  file(WRITE ${WORK}/bad.cmake
    "include(${VERSION_CMAKE})\nvarnoku_version_forms(${bad} text rc)\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -P ${WORK}/bad.cmake
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  if(result EQUAL 0)
    message(SEND_ERROR "version '${bad}' was accepted")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

# The latest entry of a changelog: its version, the day it was signed (a
# one-digit day too) and the signer; older entries do not count.
file(WRITE ${WORK}/changelog [=[
varnoku (2.1.0) unstable; urgency=medium

  * Second release.

 -- Hanako Yamada <hanako@example.org>  Mon, 1 Feb 2027 09:00:00 +0900

varnoku (2.0.1) unstable; urgency=medium

  * First release.

 -- Taro Yamada <taro@example.org>  Sun, 13 Dec 2026 00:00:00 +0000
]=])
varnoku_read_changelog(${WORK}/changelog version date maintainer)
expect("changelog version" "${version}" "2.1.0")
expect("changelog date" "${date}" "2027-02-01")
expect("changelog maintainer" "${maintainer}" "Hanako Yamada <hanako@example.org>")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} version check(s) failed")
endif()
