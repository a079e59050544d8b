# The manual pages in man/, compressed with `gzip -9n` (as Debian wants them:
# best compression, no name or time stamp inside) and installed in man1.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(MIRROW_MAN_PAGES mirrow-mcp.1 mirrow-inbox.1)
set(MIRROW_COMPRESSED_MAN_PAGES)
foreach(page IN LISTS MIRROW_MAN_PAGES)
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND ${GZIP_PROGRAM} -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/man/${page} > ${compressed}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/man/${page}
    COMMENT "Compressing the manual page ${page}"
    VERBATIM)
  list(APPEND MIRROW_COMPRESSED_MAN_PAGES ${compressed})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${MIRROW_COMPRESSED_MAN_PAGES})
install(FILES ${MIRROW_COMPRESSED_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
