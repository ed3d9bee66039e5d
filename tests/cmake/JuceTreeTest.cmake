# Runs the build's route for a JUCE tree given with TAMBRO_JUCE_DIR (cmake/JuceTree.cmake) on a small
# tree: JUCE's CMakeLists.txt and the files that the patches change, as they are before any patch.
# That tree is made from the patched tree that this build compiles, by taking the patches back.
#
#   cmake -DCASE=<case> -DPATCHED_TREE=<the build's JUCE tree> -DWORK_DIR=<scratch folder> -P JuceTreeTest.cmake
#
# Run with -DROUTE=ON (the test does so itself), it is a configuration's side: it prints the tree
# that tambro_juce_tree gives for TAMBRO_JUCE_DIR, in a build folder that is the working directory.

cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/JuceTree.cmake")

if(ROUTE)
    tambro_juce_tree(tree)
    message("JUCE tree: ${tree}")
    return()
endif()

function(fail)
    list(JOIN ARGN "" text)
    message(FATAL_ERROR "${CASE}: ${text}")
endfunction()

# Every file that some patch changes, once.
function(files_changed_by_patches out_var)
    tambro_juce_patch_files(patches)
    set(all "")
    foreach(patch IN LISTS patches)
        tambro_files_changed_by("${patch}" files)
        list(APPEND all ${files})
    endforeach()
    list(REMOVE_DUPLICATES all)
    set(${out_var} ${all} PARENT_SCOPE)
endfunction()

function(git_apply tree)
    get_filename_component(parent "${tree}" DIRECTORY)
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -E env "GIT_CEILING_DIRECTORIES=${parent}" git apply ${ARGN}
        WORKING_DIRECTORY "${tree}"
        RESULT_VARIABLE result
        ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        fail("git apply ${ARGN} failed in ${tree}:\n${output}")
    endif()
endfunction()

# The small unpatched tree: the build's files, each patch taken back in the reverse order.
function(make_unpatched_tree tree)
    files_changed_by_patches(files)
    foreach(file CMakeLists.txt ${files})
        get_filename_component(folder "${tree}/${file}" DIRECTORY)
        file(MAKE_DIRECTORY "${folder}")
        file(COPY_FILE "${PATCHED_TREE}/${file}" "${tree}/${file}")
    endforeach()
    tambro_juce_patch_files(patches)
    list(REVERSE patches)
    foreach(patch IN LISTS patches)
        git_apply("${tree}" --reverse "${patch}")
    endforeach()
endfunction()

# Gives the tree through TAMBRO_JUCE_DIR (and the patches through TAMBRO_JUCE_PATCHES) to a
# configuration in WORK_DIR/build; sets result, output and the tree that the route gives.
function(run_route given patches)
    file(MAKE_DIRECTORY "${WORK_DIR}/build")
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -DROUTE=ON "-DTAMBRO_JUCE_DIR=${given}" "-DTAMBRO_JUCE_PATCHES=${patches}"
            -P "${CMAKE_CURRENT_LIST_FILE}"
        WORKING_DIRECTORY "${WORK_DIR}/build"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    string(REGEX MATCH "JUCE tree: [^\n]*" tree "${output}")
    string(REPLACE "JUCE tree: " "" tree "${tree}")
    set(result "${result}" PARENT_SCOPE)
    set(output "${output}" PARENT_SCOPE)
    set(tree "${tree}" PARENT_SCOPE)
endfunction()

function(digests_of tree out_var)
    files_changed_by_patches(files)
    set(digests "")
    foreach(file IN LISTS files)
        file(SHA256 "${tree}/${file}" digest)
        list(APPEND digests "${file}=${digest}")
    endforeach()
    set(${out_var} "${digests}" PARENT_SCOPE)
endfunction()

# The route succeeds with a tree other than the given one, whose files are the build's patched ones.
function(expect_patched_copy given)
    if(NOT result EQUAL 0)
        fail("the route refused the tree:\n${output}")
    endif()
    file(REAL_PATH "${given}" given_real)
    file(REAL_PATH "${tree}" tree_real)
    if(tree_real STREQUAL given_real)
        fail("the build would compile the given tree as it is, without the patches")
    endif()
    digests_of("${PATCHED_TREE}" expected)
    digests_of("${tree}" actual)
    if(NOT actual STREQUAL expected)
        fail("the route's tree differs from the patched tree:\n${actual}\nexpected\n${expected}")
    endif()
endfunction()

function(expect_untouched given digests_before)
    digests_of("${given}" after)
    if(NOT after STREQUAL digests_before)
        fail("the given tree was changed")
    endif()
endfunction()

# Case: an unpatched tree gets every patch in a copy; the tree itself stays as it was.
function(given_tree_gets_every_patch)
    make_unpatched_tree("${WORK_DIR}/given")
    digests_of("${WORK_DIR}/given" before)
    run_route("${WORK_DIR}/given" "${TAMBRO_JUCE_PATCHES}")
    expect_patched_copy("${WORK_DIR}/given")
    expect_untouched("${WORK_DIR}/given" "${before}")
endfunction()

# A file's bytes as a string: file(READ) without HEX drops the carriage returns that JUCE's sources,
# and the patches made from them, have at their lines' ends. For text files, which hold no NUL.
function(read_bytes path out_var)
    file(READ "${path}" hex HEX)
    string(REGEX MATCHALL ".." bytes "${hex}")
    set(text "")
    foreach(byte IN LISTS bytes)
        math(EXPR code "0x${byte}")
        string(ASCII ${code} character)
        string(APPEND text "${character}")
    endforeach()
    set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# Case: the copy follows the patches' contents: configured first with an earlier version of the last
# patch (its added lines commented out), then with the patch as it is, the build gets the patch as it
# is, not the copy that the first configuration made.
function(copy_follows_the_patches)
    make_unpatched_tree("${WORK_DIR}/given")
    tambro_juce_patch_files(patches)
    file(MAKE_DIRECTORY "${WORK_DIR}/patches")
    file(COPY ${patches} DESTINATION "${WORK_DIR}/patches")
    list(GET patches -1 last)
    get_filename_component(name "${last}" NAME)
    read_bytes("${last}" text)
    string(REGEX REPLACE "\n\\+([^+])" "\n+// an earlier version: \\1" earlier "${text}")
    file(WRITE "${WORK_DIR}/patches/${name}" "${earlier}")
    run_route("${WORK_DIR}/given" "${WORK_DIR}/patches")
    if(NOT result EQUAL 0)
        fail("the route refused the earlier version of ${name}:\n${output}")
    endif()
    file(COPY_FILE "${last}" "${WORK_DIR}/patches/${name}")
    run_route("${WORK_DIR}/given" "${WORK_DIR}/patches")
    expect_patched_copy("${WORK_DIR}/given")
endfunction()

# Case: a patch whose context no longer matches the tree exactly (it would need fuzz: a hunk's first
# context line differs) stops the configuration with a message that names the patch.
function(patch_that_needs_fuzz_stops)
    make_unpatched_tree("${WORK_DIR}/given")
    tambro_juce_patch_files(patches)
    file(MAKE_DIRECTORY "${WORK_DIR}/moved")
    file(COPY ${patches} DESTINATION "${WORK_DIR}/moved")
    list(GET patches 1 moved)
    get_filename_component(name "${moved}" NAME)
    read_bytes("${moved}" text)
    string(REGEX REPLACE "(\n@@[^\n]*\n) " "\\1 // moved: " changed "${text}")
    if(changed STREQUAL text)
        fail("${name} has no hunk that begins with a context line")
    endif()
    file(WRITE "${WORK_DIR}/moved/${name}" "${changed}")
    run_route("${WORK_DIR}/given" "${WORK_DIR}/moved")
    if(result EQUAL 0)
        fail("the route took a patch that needs fuzz, and the build would compile ${tree}")
    endif()
    string(FIND "${output}" "The JUCE patch ${name} does not apply" named)
    if(named LESS 0)
        fail("the configuration's message does not name ${name}:\n${output}")
    endif()
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
if(NOT COMMAND ${CASE})
    message(FATAL_ERROR "no case ${CASE}")
endif()
cmake_language(CALL ${CASE})
