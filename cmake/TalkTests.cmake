# talk_add_test(<name>
#     SOURCES <files>...            the test's sources (tst_<concern>.cpp first)
#     [LIBRARIES <targets>...]      linked besides Qt6::Test and talk_testsupport
#     [LABELS <labels>...]          "unit" (tool-free, fast) or "media" (needs
#                                   the real ffmpeg/ffprobe); default "unit"
#     [TIMEOUT <seconds>]           default 60
#     [PROGRAMS <targets>...]       executables the test runs: built first, and
#                                   their paths compiled in as <TARGET>_BIN
#                                   (upper case, "-" as "_")
#     [DEFINITIONS <defs>...])      further compile definitions
#
# Builds the executable tst_<name> and registers it as the ctest test <name>,
# so that `ctest -L unit` runs the fast tool-free tests and `ctest -L media`
# those that need ffmpeg.
function(talk_add_test name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "TIMEOUT" "SOURCES;LIBRARIES;LABELS;PROGRAMS;DEFINITIONS")
    if(NOT ARG_SOURCES)
        message(FATAL_ERROR "talk_add_test(${name}): SOURCES is required")
    endif()
    if(NOT ARG_LABELS)
        set(ARG_LABELS unit)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 60)
    endif()
    string(REPLACE "." "_" target "tst_${name}")
    add_executable(${target} ${ARG_SOURCES})
    # Tests are the only classes with Q_OBJECT; nothing else needs moc.
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES} talk_testsupport Qt6::Test)
    if(ARG_DEFINITIONS)
        target_compile_definitions(${target} PRIVATE ${ARG_DEFINITIONS})
    endif()
    foreach(program IN LISTS ARG_PROGRAMS)
        add_dependencies(${target} ${program})
        string(TOUPPER "${program}" macro)
        string(REPLACE "-" "_" macro "${macro}")
        target_compile_definitions(${target} PRIVATE ${macro}_BIN="$<TARGET_FILE:${program}>")
    endforeach()
    add_test(NAME ${name} COMMAND ${target})
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT})
endfunction()
