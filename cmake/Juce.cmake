# Brings in the JUCE modules fetched by scripts/setup.sh, without the
# packaged helper binaries (they need a newer C library than this platform).

set(TRAVULON_JUCE_DIR "${CMAKE_SOURCE_DIR}/build/deps/juce" CACHE PATH "Folder with the JUCE modules and CMake helpers")

if(NOT EXISTS "${TRAVULON_JUCE_DIR}/cmake/JUCEUtils.cmake")
    message(FATAL_ERROR "JUCE was not found in ${TRAVULON_JUCE_DIR}; run scripts/setup.sh first")
endif()

file(READ "${TRAVULON_JUCE_DIR}/version" TRAVULON_JUCE_VERSION)
string(STRIP "${TRAVULON_JUCE_VERSION}" TRAVULON_JUCE_VERSION)
message(STATUS "Using JUCE ${TRAVULON_JUCE_VERSION} from ${TRAVULON_JUCE_DIR}")

add_executable(juce::juceaide IMPORTED GLOBAL)
set_target_properties(juce::juceaide PROPERTIES IMPORTED_LOCATION "${CMAKE_SOURCE_DIR}/cmake/juceaide-is-not-run.sh")

set(JUCE_MODULES_DIR "${TRAVULON_JUCE_DIR}/modules" CACHE INTERNAL "The path to JUCE modules")
include("${TRAVULON_JUCE_DIR}/cmake/JUCEModuleSupport.cmake")
include("${TRAVULON_JUCE_DIR}/cmake/JUCEUtils.cmake")

foreach(module IN ITEMS
        juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
        juce_audio_basics juce_audio_formats juce_audio_processors juce_audio_plugin_client
        juce_dsp juce_opengl juce_animation)
    juce_add_module("${JUCE_MODULES_DIR}/${module}" ALIAS_NAMESPACE juce)
endforeach()

# Debian's JUCE sources leave out the bundled codec and compression libraries
# and use the system's instead.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TRAVULON_SYSTEM_CODECS REQUIRED IMPORTED_TARGET zlib libpng libjpeg flac ogg vorbis vorbisenc vorbisfile)
