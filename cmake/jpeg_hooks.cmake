# Whether the streaming load's hooks inside the JPEG library are built (docs/streaming-load.md). They mirror
# libjpeg-turbo 2.1's internal structs, so they may only ever meet that library: where they are built, the
# library is linked into every program (its static archive from the same installation as the headers found), so
# no shared library of another series can take its place at run time. The hooks are built when
# TAVIREL_JPEG_HOOKS is on and the headers are libjpeg-turbo 2.1.x (not a 2.1.90+ pre-release of 3.0) with the
# libjpeg 6b interface, the guard src/jpeg_internals/library_layout.h checks again; anywhere else the programs link
# the library as found and the full decode runs.
set(TAVIREL_JPEG_HOOKS_BUILT OFF)
find_file(TAVIREL_JPEG_CONFIG_HEADER jconfig.h HINTS ${JPEG_INCLUDE_DIRS} NO_DEFAULT_PATH)
if(NOT TAVIREL_JPEG_CONFIG_HEADER)
    find_file(TAVIREL_JPEG_CONFIG_HEADER jconfig.h HINTS ${JPEG_INCLUDE_DIRS} PATH_SUFFIXES ${CMAKE_LIBRARY_ARCHITECTURE})
endif()
set(tavirel_jpeg_turbo 0)
set(tavirel_jpeg_interface 0)
if(TAVIREL_JPEG_CONFIG_HEADER)
    file(STRINGS ${TAVIREL_JPEG_CONFIG_HEADER} line REGEX "^#define[ \t]+LIBJPEG_TURBO_VERSION_NUMBER[ \t]")
    string(REGEX MATCH "[0-9]+$" tavirel_jpeg_turbo "${line}")
    file(STRINGS ${TAVIREL_JPEG_CONFIG_HEADER} line REGEX "^#define[ \t]+JPEG_LIB_VERSION[ \t]")
    string(REGEX MATCH "[0-9]+$" tavirel_jpeg_interface "${line}")
endif()
if(TAVIREL_JPEG_HOOKS AND tavirel_jpeg_turbo GREATER_EQUAL 2001000 AND tavirel_jpeg_turbo LESS 2001090
   AND tavirel_jpeg_interface EQUAL 62)
    get_target_property(tavirel_jpeg_location JPEG::JPEG LOCATION)
    if(NOT tavirel_jpeg_location MATCHES "\\.a$")
        get_filename_component(tavirel_jpeg_dir "${tavirel_jpeg_location}" DIRECTORY)
        find_library(TAVIREL_JPEG_STATIC NAMES libjpeg.a HINTS ${tavirel_jpeg_dir} NO_DEFAULT_PATH)
        if(NOT TAVIREL_JPEG_STATIC)
            message(FATAL_ERROR "The streaming load's hooks need libjpeg.a beside ${tavirel_jpeg_location} "
                                "(Debian: libjpeg62-turbo-dev); or configure with -DTAVIREL_JPEG_HOOKS=OFF")
        endif()
        set_target_properties(JPEG::JPEG PROPERTIES IMPORTED_LOCATION "${TAVIREL_JPEG_STATIC}"
                              IMPORTED_LOCATION_RELEASE "${TAVIREL_JPEG_STATIC}"
                              IMPORTED_LOCATION_DEBUG "${TAVIREL_JPEG_STATIC}")
        set(tavirel_jpeg_location "${TAVIREL_JPEG_STATIC}")
    endif()
    set(TAVIREL_JPEG_HOOKS_BUILT ON)
    add_compile_definitions(TAVIREL_JPEG_HOOKS=1)
    message(STATUS "JPEG hooks: built, libjpeg-turbo ${tavirel_jpeg_turbo} linked in (${tavirel_jpeg_location})")
else()
    message(STATUS "JPEG hooks: not built (libjpeg-turbo ${tavirel_jpeg_turbo}, interface ${tavirel_jpeg_interface}, "
                   "TAVIREL_JPEG_HOOKS ${TAVIREL_JPEG_HOOKS}): the full decode runs")
endif()
