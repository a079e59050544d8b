# Fails when a file outside the platform layer includes one of its system
# folders (platform/posix/, linux/, macos/, windows/): what lies there is how
# one system serves a facility, and only the platform's own sources and the
# tests of those forms (tests/unit/platform, tests/macos) may lean on it.
# Run as: cmake -DSOURCE_DIR=<the project> -P system_folders.cmake
file(GLOB_RECURSE candidates RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/tests/*.h ${SOURCE_DIR}/tests/*.cpp
     ${SOURCE_DIR}/fuzz/*.h ${SOURCE_DIR}/fuzz/*.cpp ${SOURCE_DIR}/bench/*.h ${SOURCE_DIR}/bench/*.cpp)
list(FILTER candidates EXCLUDE REGEX "^(src/platform|tests/unit/platform|tests/macos)/")
# What npm installs for the end-to-end tests (Node.js's own headers among it)
# is not the project's.
list(FILTER candidates EXCLUDE REGEX "/node_modules/")
set(offenders)
foreach(file IN LISTS candidates)
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]platform/(posix|linux|macos|windows)/")
  foreach(line IN LISTS lines)
    list(APPEND offenders "${file}: ${line}")
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " listed)
  message(FATAL_ERROR "a system folder of platform/ is included from outside the platform layer:\n  ${listed}")
endif()
