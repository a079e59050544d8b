# Fails when the system's vocabulary crosses the platform line: when a header
# directly in src/platform/ (an interface every layer may include) includes
# a header in <> that is not the C++ standard library's, so that a system
# header would reach the layers above; or when a source in src/ outside
# src/platform/ names the system's open flags (O_*), mode_t, file type bits
# (S_IF*, S_IS*) or the would-block error (EWOULDBLOCK, EAGAIN), which the
# platform's OpenMode, FileKind and SystemError stand for there.
# Run as: cmake -DSOURCE_DIR=<the project> -P platform_vocabulary.cmake
cmake_minimum_required(VERSION 3.25)
set(standard_headers
    algorithm any array atomic barrier bit bitset cassert ccomplex cctype cerrno cfenv cfloat charconv chrono cinttypes
    ciso646 climits clocale cmath codecvt compare complex concepts condition_variable coroutine csetjmp csignal
    cstdalign cstdarg cstdbool cstddef cstdint cstdio cstdlib cstring ctgmath ctime cuchar cwchar cwctype deque
    exception execution filesystem format forward_list fstream functional future initializer_list iomanip ios iosfwd
    iostream istream iterator latch limits list locale map memory memory_resource mutex new numbers numeric optional
    ostream queue random ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream
    stack stdexcept stop_token streambuf string string_view syncstream system_error thread tuple type_traits typeindex
    typeinfo unordered_map unordered_set utility valarray variant vector version)
set(offenders)

file(GLOB interfaces RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/platform/*.h)
foreach(file IN LISTS interfaces)
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*<")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>.*" "\\1" header "${line}")
    if(NOT header IN_LIST standard_headers)
      list(APPEND offenders "${file}: ${line} (not the C++ standard library's)")
    endif()
  endforeach()
endforeach()

file(GLOB_RECURSE above RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp)
list(FILTER above EXCLUDE REGEX "^src/platform/")
foreach(file IN LISTS above)
  foreach(word IN ITEMS "O_[A-Z][A-Z_]*" "mode_t" "S_IF[A-Z]+" "S_IS[A-Z]+" "EWOULDBLOCK" "EAGAIN")
    file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "(^|[^A-Za-z0-9_])${word}([^A-Za-z0-9_]|$)")
    foreach(line IN LISTS lines)
      list(APPEND offenders "${file}: ${word} in: ${line}")
    endforeach()
  endforeach()
endforeach()

if(offenders)
  list(JOIN offenders "\n  " listed)
  message(FATAL_ERROR "the system's vocabulary crosses the platform line:\n  ${listed}")
endif()
