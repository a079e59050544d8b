# The Debian package: `cpack --preset deb` after the release build makes
# build/package/mirrow-mcp_<version>_<arch>.deb holding /usr/bin/mirrow-mcp,
# /usr/bin/mirrow-inbox, their manual pages, and the copyright file and
# changelog Debian asks every package for. Its dependencies on the shared
# libraries (the C library and utf8proc; the C++ runtime and libgcc are
# linked in, see CMakeLists.txt) are read from the binaries by
# dpkg-shlibdeps, so they follow whatever the build linked: the package is
# built from the release preset, not from the static programs of the
# release tarballs. The package
# passes lintian without errors or warnings (scripts/test-package checks).
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "mirrow-mcp")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MCP server that saves notes into the Mirrow notes app's inbox")
# Debian wants description lines of at most 80 characters; CPack keeps the
# line breaks given here.
set(CPACK_PACKAGE_DESCRIPTION
    "mirrow-mcp is started by an AI assistant's host application and speaks
the Model Context Protocol on standard input and output. Its one tool,
append_to_inbox, appends notes to the inbox that the Mirrow notes app reads.

mirrow-inbox is the user's side: it shows what the assistant saved, pauses
or disables the server, and moves the saved notes out as Markdown files.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "mirrow-mcp developers <maintainers@users.noreply.c-seed-d85c84c6.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# The copyright file and the changelog (compressed as Debian wants: gzip -9n,
# no name or time stamp inside) in /usr/share/doc/mirrow-mcp.
set(MIRROW_CHANGELOG_GZ ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${MIRROW_CHANGELOG_GZ}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/packaging
  COMMAND ${GZIP_PROGRAM} -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog > ${MIRROW_CHANGELOG_GZ}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog
  COMMENT "Compressing the changelog"
  VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${MIRROW_CHANGELOG_GZ})
install(FILES ${MIRROW_CHANGELOG_GZ} packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(CPack)
