# Run by CPack after it made the .deb (CPACK_POST_BUILD_SCRIPTS): adds the Built-Using field that CPack cannot
# write, naming the libjpeg-turbo source whose static library is inside the program (packaging/CMakeLists.txt).
find_program(dpkg_deb dpkg-deb REQUIRED)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    set(tree "${deb}.tree")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND ${dpkg_deb} -R "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
    file(READ "${tree}/DEBIAN/control" control)
    string(STRIP "${control}" control)
    file(WRITE "${tree}/DEBIAN/control" "${control}\nBuilt-Using: ${CPACK_TAVIREL_BUILT_USING}\n")
    execute_process(COMMAND ${dpkg_deb} --root-owner-group -Zgzip -b "${tree}" "${deb}" OUTPUT_QUIET
                    COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${tree}")
endforeach()
