# utf8proc for a target Debian has no build of (Windows, macOS): its C source, from
# Debian's source package, compiled into the project's own static library.
# The package is fetched into the build tree on the first configure (the
# deb-src entry comes from `scripts/setup --windows`); MIRROW_UTF8PROC_SOURCE
# names an unpacked source tree to use instead. Nothing fetched is committed.
set(MIRROW_UTF8PROC_SOURCE "" CACHE PATH "An unpacked utf8proc source tree (fetched with apt-get source when empty)")
if(NOT MIRROW_UTF8PROC_SOURCE)
  set(fetched ${CMAKE_CURRENT_BINARY_DIR}/utf8proc-source)
  file(GLOB unpacked LIST_DIRECTORIES true ${fetched}/utf8proc-*/utf8proc.c)
  if(NOT unpacked)
    file(MAKE_DIRECTORY ${fetched})
    # apt-get source downloads the package and unpacks it with dpkg-source.
    execute_process(COMMAND apt-get source -qq utf8proc WORKING_DIRECTORY ${fetched} RESULT_VARIABLE fetchStatus)
    file(GLOB unpacked LIST_DIRECTORIES true ${fetched}/utf8proc-*/utf8proc.c)
    if(NOT fetchStatus EQUAL 0 OR NOT unpacked)
      message(FATAL_ERROR "could not fetch utf8proc's source package: run scripts/setup --windows or --macos "
                          "(it adds the deb-src entry), or set MIRROW_UTF8PROC_SOURCE")
    endif()
  endif()
  get_filename_component(MIRROW_UTF8PROC_SOURCE ${unpacked} DIRECTORY)
endif()

enable_language(C)
add_library(mirrow_utf8proc STATIC ${MIRROW_UTF8PROC_SOURCE}/utf8proc.c)
# A static library: no dllimport/dllexport on its functions.
target_compile_definitions(mirrow_utf8proc PUBLIC UTF8PROC_STATIC)
target_include_directories(mirrow_utf8proc SYSTEM PUBLIC ${MIRROW_UTF8PROC_SOURCE})
