# talk_generate_texts(<target> <toml>)
#
# Makes a program's C++ tables from its TOML file (scripts/generate.py
# --headers): <program>texts.h, the texts for people, and
# <program>optionlist.h, the options, both in <build folder>/generated,
# which <target> passes on as an include folder. They are made again whenever
# the TOML file or the script changes.
function(talk_generate_texts target toml)
    get_filename_component(program ${toml} NAME_WE)
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/generated)
    set(headers ${folder}/${program}texts.h ${folder}/${program}optionlist.h)
    add_custom_command(
        OUTPUT ${headers}
        COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/generate.py --headers
            ${CMAKE_CURRENT_SOURCE_DIR}/${toml} ${folder}
        DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${toml} ${PROJECT_SOURCE_DIR}/scripts/generate.py
        COMMENT "Making ${program}'s option and message tables from ${toml}"
        VERBATIM)
    target_sources(${target} PRIVATE ${headers})
    target_include_directories(${target} PUBLIC ${folder})
endfunction()
