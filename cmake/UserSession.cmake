# What mirrow-inbox brings to the user's session: the systemd user unit that
# runs the automatic drain, and the bash, zsh and fish completions. Each goes
# where its reader looks for it under the install prefix; the unit's command
# names mirrow-inbox in that same prefix, so both are chosen when the install
# runs (`cmake --install --prefix ...`, or CPack's /usr), not when the build
# is configured.
install(FILES packaging/completions/mirrow-inbox.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME mirrow-inbox)
install(FILES packaging/completions/mirrow-inbox.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
install(CODE "set(MIRROW_SOURCE_DIR \"${CMAKE_CURRENT_SOURCE_DIR}\")
set(MIRROW_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
set(MIRROW_DATADIR \"${CMAKE_INSTALL_DATADIR}\")")
install(SCRIPT cmake/InstallUserSession.cmake)
