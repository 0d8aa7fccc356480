# Installs the manual pages and the bash completion beside the programs, and
# describes the Debian package that `cpack -G DEB` makes of the whole install.
include(GNUInstallDirs)

set(TALKTOOLS_PROGRAMS tessary quorrin lindrow)

# Debian ships manual pages compressed with `gzip -9n` (no name or time stamp,
# so the same page gives the same bytes); the sources stay plain text.
set(talktools_packed_pages)
foreach(program IN LISTS TALKTOOLS_PROGRAMS)
    set(page ${PROJECT_SOURCE_DIR}/man/${program}.1)
    set(copy ${PROJECT_BINARY_DIR}/man/${program}.1)
    add_custom_command(
        OUTPUT ${copy}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${page} ${copy}
        COMMAND gzip -9 -n -f ${copy}
        DEPENDS ${page}
        COMMENT "Compressing manual page ${program}.1"
        VERBATIM)
    list(APPEND talktools_packed_pages ${copy}.gz)
    install(FILES ${copy}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${PROJECT_SOURCE_DIR}/completions/${program}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endforeach()
add_custom_target(manpages ALL DEPENDS ${talktools_packed_pages})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talk-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Talk tools maintainers <talk-tools@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "slides, audio parts and subtitles from recorded talks")
set(CPACK_PACKAGE_DESCRIPTION "Three console programs for the recording of a talk: tessary finds the
slides in a talk video and keeps one PNG per slide, quorrin cuts a long WAV
or MP3 recording into WAV parts at pauses, and lindrow converts a timecoded
transcript into WebVTT subtitles.")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Library dependencies come from the binaries themselves; the media programs
# are started by name at run time, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg")
set(CPACK_STRIP_FILES ON)
include(CPack)

add_subdirectory(${PROJECT_SOURCE_DIR}/packaging/tests ${PROJECT_BINARY_DIR}/packaging/tests)
