# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the posix
# flavour of g++-mingw-w64-x86-64, whose C++ runtime has std::thread and
# std::mutex). utf8proc has no Windows build here: the project compiles its C
# source (see CMakeLists.txt), and Windows' own UUID generator makes the row
# ids.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
# Programs found are the build machine's; libraries only the target's; headers
# and CMake package files from either.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
