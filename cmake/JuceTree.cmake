# The JUCE tree that the build compiles, always with the patches of patches/ applied.
#
# Both routes get the same mends from the same code: scripts/setup runs this file as a script on the
# pinned tree that it has just unpacked (cmake -DTAMBRO_PATCH_TREE=<tree> -P cmake/JuceTree.cmake),
# and a tree given with TAMBRO_JUCE_DIR is copied into the build folder and patched there, the given
# tree left as it is. The patches go in the order of their names, each through git apply, which takes
# a hunk only where every one of its context lines matches (no fuzz): a JUCE whose code moved stops
# the configuration with a message that names the patch. git and CMake are all it needs, on every
# platform.

get_filename_component(TAMBRO_REPOSITORY_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(NOT DEFINED TAMBRO_JUCE_PATCHES)
    set(TAMBRO_JUCE_PATCHES "${TAMBRO_REPOSITORY_ROOT}/patches")
endif()

# The patches, in the order they apply.
function(tambro_juce_patch_files out_var)
    file(GLOB patches LIST_DIRECTORIES false "${TAMBRO_JUCE_PATCHES}/*.patch")
    list(SORT patches)
    set(${out_var} ${patches} PARENT_SCOPE)
endfunction()

# The files of the tree that a patch changes, relative to the tree's root.
function(tambro_files_changed_by patch out_var)
    file(STRINGS "${patch}" headers REGEX "^--- a/")
    set(files "")
    foreach(header IN LISTS headers)
        string(REGEX REPLACE "^--- a/([^\t]*).*" "\\1" file "${header}")
        list(APPEND files "${file}")
    endforeach()
    set(${out_var} ${files} PARENT_SCOPE)
endfunction()

# Applies every patch to the tree in place, or stops at the first that does not apply exactly.
function(tambro_apply_juce_patches tree)
    find_program(TAMBRO_GIT git)
    if(NOT TAMBRO_GIT)
        message(FATAL_ERROR "git is needed to apply the JUCE patches of ${TAMBRO_JUCE_PATCHES}: install git")
    endif()
    # git looks for a repository from the tree upwards; the tree's parent stops it there, so that a
    # tree inside another checkout (a build folder in this clone) is patched as plain files. A user's
    # git configuration could make it ignore changes of white space in the context: not here.
    get_filename_component(parent "${tree}" DIRECTORY)
    tambro_juce_patch_files(patches)
    foreach(patch IN LISTS patches)
        get_filename_component(name "${patch}" NAME)
        execute_process(
            COMMAND "${CMAKE_COMMAND}" -E env "GIT_CEILING_DIRECTORIES=${parent}"
                "${TAMBRO_GIT}" -c apply.ignoreWhitespace=no apply --whitespace=nowarn "${patch}"
            WORKING_DIRECTORY "${tree}"
            RESULT_VARIABLE result
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "The JUCE patch ${name} does not apply to ${tree} as it stands (git apply takes "
                "no fuzz):\n${output}\nThe patches are made for JUCE 8.0.6 without any of them applied; a tree "
                "whose code differs where a patch changes it does not get that mend. Point TAMBRO_JUCE_DIR at "
                "an unpatched JUCE 8.0.6 (git clone --branch 8.0.6 https://github.com/juce-framework/JUCE.git), "
                "or carry the patch over to this tree (see patches/README.md).")
        endif()
    endforeach()
endfunction()

# Names the patched copy of a given tree: it changes with the tree's place, its CMakeLists.txt (the
# JUCE version), the files that the patches change and the patches themselves.
function(tambro_juce_copy_name given out_var)
    file(REAL_PATH "${given}" real)
    file(SHA256 "${given}/CMakeLists.txt" digest)
    set(fingerprint "${real}\n${digest}\n")
    tambro_juce_patch_files(patches)
    foreach(patch IN LISTS patches)
        file(SHA256 "${patch}" digest)
        string(APPEND fingerprint "${patch}\n${digest}\n")
        tambro_files_changed_by("${patch}" files)
        foreach(file IN LISTS files)
            set(digest "missing")
            if(EXISTS "${given}/${file}")
                file(SHA256 "${given}/${file}" digest)
            endif()
            string(APPEND fingerprint "${file}\n${digest}\n")
        endforeach()
    endforeach()
    string(SHA256 fingerprint "${fingerprint}")
    string(SUBSTRING "${fingerprint}" 0 16 fingerprint)
    set(${out_var} "juce-tree-${fingerprint}" PARENT_SCOPE)
endfunction()

# Copies the given tree into the build folder (its .git left out) and patches the copy, once: a later
# configuration reuses the copy while its name stays the same. The copy gets its name only when
# patched, so that a configuration stopped half-way leaves no tree under that name.
function(tambro_patched_juce_copy given out_var)
    tambro_juce_copy_name("${given}" name)
    set(copy "${CMAKE_BINARY_DIR}/${name}")
    if(NOT EXISTS "${copy}/CMakeLists.txt")
        file(GLOB earlier LIST_DIRECTORIES true "${CMAKE_BINARY_DIR}/juce-tree-*")
        if(earlier)
            file(REMOVE_RECURSE ${earlier})
        endif()
        message(STATUS "JUCE: copying ${given} into the build folder to apply patches/")
        file(COPY "${given}/" DESTINATION "${copy}.partial" PATTERN ".git" EXCLUDE)
        tambro_apply_juce_patches("${copy}.partial")
        file(RENAME "${copy}.partial" "${copy}")
    endif()
    set(${out_var} "${copy}" PARENT_SCOPE)
endfunction()

# The tree to build against: a patched copy of TAMBRO_JUCE_DIR when it is given, otherwise the
# verified and patched tree that scripts/setup keeps in the user's cache (it downloads it on first use).
function(tambro_juce_tree out_var)
    if(TAMBRO_JUCE_DIR)
        if(NOT EXISTS "${TAMBRO_JUCE_DIR}/CMakeLists.txt")
            message(FATAL_ERROR "TAMBRO_JUCE_DIR: no JUCE tree at '${TAMBRO_JUCE_DIR}'")
        endif()
        tambro_patched_juce_copy("${TAMBRO_JUCE_DIR}" tree)
    else()
        execute_process(
            COMMAND "${TAMBRO_REPOSITORY_ROOT}/scripts/setup" juce
            OUTPUT_VARIABLE output
            RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "scripts/setup could not provide JUCE (see its message above). Where it cannot run "
                "(it needs Debian), configure with -DTAMBRO_JUCE_DIR=<an unpatched JUCE 8.0.6 checkout>.")
        endif()
        string(STRIP "${output}" output)
        string(REGEX REPLACE ".*\n" "" tree "${output}")
    endif()
    set(${out_var} "${tree}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    if(NOT TAMBRO_PATCH_TREE)
        message(FATAL_ERROR "usage: cmake -DTAMBRO_PATCH_TREE=<JUCE tree> -P cmake/JuceTree.cmake")
    endif()
    tambro_apply_juce_patches("${TAMBRO_PATCH_TREE}")
endif()
