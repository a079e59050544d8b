# macOS on Apple silicon, cross-compiled with Zig.
set(CMAKE_SYSTEM_PROCESSOR arm64)
set(MIRROW_ZIG_TARGET aarch64-macos)
include(${CMAKE_CURRENT_LIST_DIR}/zig-macos.cmake)
