# Installs the manual pages, the bash completion, the README and the guides of
# docs/ (with the JSON Schemas of the --json output), the copyright file and
# the changelog beside the programs, and describes the Debian package that
# `cpack -G DEB` makes of the whole install.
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

# Who answers for the package: the Maintainer field, the changelog's sign-off
# and the copyright file's contact all come from here. Set your own with
# -DTALKTOOLS_MAINTAINER="Name <address>" when you build a package to hand on.
set(TALKTOOLS_MAINTAINER "Talk tools authors <talk-tools@users.noreply.example.org>"
    CACHE STRING "Maintainer of the Debian package, as \"Name <address>\"")
set(TALKTOOLS_HOMEPAGE "https://talk-tools.example.org/"
    CACHE STRING "Homepage field of the Debian package and source of the copyright file")

# The licence in Debian's machine-readable form, and the release notes as a
# Debian changelog, compressed as the manual pages are.
set(talktools_docdir ${CMAKE_INSTALL_DATADIR}/doc/talk-tools)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${PROJECT_BINARY_DIR}/packaging/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/packaging/doc/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_BINARY_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/packaging/doc/changelog
    COMMAND gzip -9 -n -f ${PROJECT_BINARY_DIR}/packaging/doc/changelog
    DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog
    COMMENT "Compressing the changelog"
    VERBATIM)
add_custom_target(packagedocs ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/doc/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/doc/changelog.gz
        DESTINATION ${talktools_docdir})
# The README and docs/ keep their places to each other, so that their links
# hold where they are installed; the manual pages name the JSON Schemas there.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${talktools_docdir})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${talktools_docdir}/docs
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png" PATTERN "*.schema.json")

# A stripped program still carries the compiler's name in its .comment
# section. When installing stripped (`cmake --install --strip`, and cpack,
# which strips), drop it and .note as Debian's own packages do. The programs
# are installed by then: each folder's install rules run where the folder is
# added, before this file's.
if(CMAKE_STRIP)
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            foreach(program ${TALKTOOLS_PROGRAMS})
                set(path \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\")
                execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note \"\${path}\"
                                RESULT_VARIABLE failed)
                if(failed)
                    message(FATAL_ERROR \"Could not strip \${path}\")
                endif()
            endforeach()
        endif()")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talk-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TALKTOOLS_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TALKTOOLS_HOMEPAGE}")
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
