# The Debian package of the server: `cpack --preset deb` after the release
# build makes build/package/mirrow-mcp_<version>_<arch>.deb holding
# /usr/bin/mirrow-mcp. Its dependencies on the runtime libraries (simdjson,
# utf8proc, libuuid, the C++ runtime) are read from the binary by
# dpkg-shlibdeps, so they follow whatever the build linked.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "mirrow-mcp")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MCP server that saves notes into the Mirrow notes app's inbox")
set(CPACK_PACKAGE_DESCRIPTION
    "mirrow-mcp is started by an AI assistant's host application and speaks the Model Context Protocol on standard input and output. Its one tool, append_to_inbox, appends notes to the inbox that the Mirrow notes app reads.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "mirrow-mcp developers")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
