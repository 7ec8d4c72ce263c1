# The program's version, written once in project(VERSION), in every form its
# consumers read.
#
# project() holds the plain major.minor.revision, 2.0.1: the form Debian
# versions, AppStream releases and CMake itself compare. The program has
# always shown its version with the minor in two digits and the revision in
# four, "2.00.0001", and its Windows version resource carries that text beside
# the binary version 2,0,0,1 (major, minor, 0, revision). Padding changes no
# comparison (dpkg and AppStream compare runs of digits as numbers), so the
# package, the AppStream release and the program's own text all name the same
# release. Only a three-part version can be shown that way; a fourth part would
# have no place in the text.

# varnoku_version_forms(VERSION TEXT_VAR RC_VAR)
# Sets TEXT_VAR to the version as the program shows it ("2.00.0001") and RC_VAR
# to the Windows binary version ("2,0,0,1").
function(varnoku_version_forms version text_var rc_var)
  if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "version '${version}' must read major.minor.revision")
  endif()
  set(parts)
  foreach(part IN ITEMS ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3})
    # Leading zeros dropped; each field of the binary version is 16 bits.
    math(EXPR part "${part}")
    if(part GREATER 65535)
      message(FATAL_ERROR "version '${version}': ${part} does not fit a 16-bit field")
    endif()
    list(APPEND parts ${part})
  endforeach()
  list(GET parts 0 major)
  list(GET parts 1 minor)
  list(GET parts 2 revision)
  varnoku_zero_pad(${minor} 2 minor_text)
  varnoku_zero_pad(${revision} 4 revision_text)
  set(${text_var} "${major}.${minor_text}.${revision_text}" PARENT_SCOPE)
  set(${rc_var} "${major},${minor},0,${revision}" PARENT_SCOPE)
endfunction()

# varnoku_zero_pad(NUMBER WIDTH OUT_VAR): NUMBER with zeros in front up to WIDTH
# digits; a longer number is kept whole.
function(varnoku_zero_pad number width out_var)
  string(LENGTH "${number}" length)
  set(padding "")
  if(length LESS width)
    math(EXPR missing "${width} - ${length}")
    string(REPEAT "0" ${missing} padding)
  endif()
  set(${out_var} "${padding}${number}" PARENT_SCOPE)
endfunction()

# varnoku_read_changelog(FILE VERSION_VAR DATE_VAR MAINTAINER_VAR)
# Reads the latest entry of a changelog in Debian's format: the version in its
# first line, and from its trailer line who signed it ("Name <address>") and on
# which day (as YYYY-MM-DD, the form AppStream wants).
function(varnoku_read_changelog file version_var date_var maintainer_var)
  file(READ "${file}" text)
  if(NOT text MATCHES "^[a-z0-9][a-z0-9.+-]* \\(([^)]+)\\)")
    message(FATAL_ERROR "${file} does not start with 'package (version)'")
  endif()
  set(version ${CMAKE_MATCH_1})
  # Debian's trailer: " -- Name <address>  Sun, 13 Dec 2026 00:00:00 +0000".
  set(trailer "\n -- ([^\n<]+ <[^\n>]+>)  [A-Z][a-z][a-z], ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  if(NOT text MATCHES "${trailer}")
    message(FATAL_ERROR "${file}: the latest entry has no ' -- Name <address>  date' line")
  endif()
  set(maintainer ${CMAKE_MATCH_1})
  set(day ${CMAKE_MATCH_2})
  set(month_name ${CMAKE_MATCH_3})
  set(year ${CMAKE_MATCH_4})
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND months ${month_name} month_index)
  if(month_index LESS 0)
    message(FATAL_ERROR "${file}: '${month_name}' is not a month")
  endif()
  math(EXPR month "${month_index} + 1")
  varnoku_zero_pad(${month} 2 month)
  varnoku_zero_pad(${day} 2 day)
  set(${version_var} ${version} PARENT_SCOPE)
  set(${date_var} "${year}-${month}-${day}" PARENT_SCOPE)
  set(${maintainer_var} "${maintainer}" PARENT_SCOPE)
endfunction()
