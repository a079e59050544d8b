# Run by `cmake --install` (see UserSession.cmake). CMAKE_INSTALL_PREFIX is
# where the files are found when the programs run: CPack too installs with
# it set to /usr and stages the files through DESTDIR.

# A package for /usr uses the directories Debian gives packages; any other
# prefix the ones each reader also searches under a data directory
# (~/.local/share, /usr/local/share).
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(unit_dir "lib/systemd/user")
  set(zsh_dir "${MIRROW_DATADIR}/zsh/vendor-completions")
else()
  set(unit_dir "${MIRROW_DATADIR}/systemd/user")
  set(zsh_dir "${MIRROW_DATADIR}/zsh/site-functions")
endif()

file(INSTALL "${MIRROW_SOURCE_DIR}/packaging/completions/_mirrow-inbox" DESTINATION "${CMAKE_INSTALL_PREFIX}/${zsh_dir}")

set(MIRROW_INBOX_PATH "${CMAKE_INSTALL_PREFIX}/${MIRROW_BINDIR}/mirrow-inbox")
set(unit "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${unit_dir}/mirrow-autodrain.service")
message(STATUS "Installing: ${unit}")
configure_file("${MIRROW_SOURCE_DIR}/packaging/systemd/mirrow-autodrain.service.in" "${unit}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${unit}")
