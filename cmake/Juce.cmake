# Locates the JUCE 8 tree: TAMBRO_JUCE_DIR when given, otherwise the verified and patched tree
# that scripts/setup keeps in the user's cache (it downloads it on first use).
set(TAMBRO_JUCE_DIR "" CACHE PATH "A JUCE 8 source tree to build against instead of the pinned one")

if(TAMBRO_JUCE_DIR)
    set(tambro_juce_tree "${TAMBRO_JUCE_DIR}")
else()
    execute_process(
        COMMAND "${PROJECT_SOURCE_DIR}/scripts/setup" juce
        OUTPUT_VARIABLE tambro_setup_output
        RESULT_VARIABLE tambro_setup_result)
    if(NOT tambro_setup_result EQUAL 0)
        message(FATAL_ERROR "scripts/setup could not provide JUCE (see its message above)")
    endif()
    string(STRIP "${tambro_setup_output}" tambro_setup_output)
    string(REGEX REPLACE ".*\n" "" tambro_juce_tree "${tambro_setup_output}")
endif()

if(NOT EXISTS "${tambro_juce_tree}/CMakeLists.txt")
    message(FATAL_ERROR "No JUCE tree at '${tambro_juce_tree}'")
endif()
message(STATUS "JUCE: ${tambro_juce_tree}")

# Optional JUCE parts that the plug-in does not use, switched off before JUCE's CMake runs.
set(JUCE_WEB_BROWSER OFF CACHE BOOL "" FORCE)
set(JUCE_USE_CURL OFF CACHE BOOL "" FORCE)

# JUCE configures its helper tool juceaide once per build folder, for one tree. When the tree
# changes (a new set of our patches gives a new tree), that configuration has to be made anew.
set(tambro_juceaide_cache "${CMAKE_BINARY_DIR}/juce/tools/CMakeCache.txt")
if(EXISTS "${tambro_juceaide_cache}")
    file(STRINGS "${tambro_juceaide_cache}" tambro_juceaide_tree REGEX "^CMAKE_HOME_DIRECTORY:INTERNAL=")
    if(NOT tambro_juceaide_tree STREQUAL "CMAKE_HOME_DIRECTORY:INTERNAL=${tambro_juce_tree}")
        file(REMOVE_RECURSE "${CMAKE_BINARY_DIR}/juce/tools")
    endif()
endif()

add_subdirectory("${tambro_juce_tree}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)

set(TAMBRO_VST3_SDK_DIR "${tambro_juce_tree}/modules/juce_audio_processors/format_types/VST3_SDK")
