# Release builds ship stripped programs and keep their debugging symbols in a file beside each one.
option(TAVIREL_SPLIT_SYMBOLS "Strip the shipped programs after linking, keeping their symbols in NAME.debug" OFF)

if(TAVIREL_SPLIT_SYMBOLS)
    # Symbols to split off: -g on top of the build type's optimisation.
    add_compile_options(-g)
endif()

# tavirel_split_symbols(target): after target links, its debugging symbols go into <file>.debug beside it, the
# file itself is stripped and names the .debug file in its debug link, so a debugger given both finds them. The
# step runs with the link, so whatever embeds the target (tavirel_embed_conduit) takes in the stripped file.
# A shipped program's link map, link-maps/<target>.map in the build folder, says which archives went into it: the
# package checks hold the third-party notices to that list.
function(tavirel_split_symbols target)
    if(NOT TAVIREL_SPLIT_SYMBOLS)
        return()
    endif()
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/link-maps)
    target_link_options(${target} PRIVATE "LINKER:-Map=${CMAKE_BINARY_DIR}/link-maps/${target}.map")
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.debug
        COMMAND ${CMAKE_STRIP} --strip-unneeded $<TARGET_FILE:${target}>
        COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug $<TARGET_FILE:${target}>
        VERBATIM)
endfunction()
