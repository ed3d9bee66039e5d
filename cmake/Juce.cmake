# Locates the JUCE 8 tree and adds it to the build (cmake/JuceTree.cmake applies our patches to it):
# a copy of TAMBRO_JUCE_DIR when given (on the command line or in the environment), otherwise the
# verified tree that scripts/setup keeps in the user's cache.
set(TAMBRO_JUCE_DIR "$ENV{TAMBRO_JUCE_DIR}" CACHE PATH
    "A JUCE 8 source tree to build against instead of the pinned one; the build patches a copy of it")

include("${CMAKE_CURRENT_LIST_DIR}/JuceTree.cmake")
tambro_juce_tree(tambro_juce_tree)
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
