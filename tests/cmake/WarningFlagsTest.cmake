# Configures a small project that takes cmake/CompilerFlags.cmake and the repository's presets file,
# with one preset, and checks the warning flags that our code gets there: warnings on in every
# preset, errors only in the test presets.
#
#   cmake -DPRESET=<preset> -DREPOSITORY=<repository root> -DWORK_DIR=<scratch folder> -P WarningFlagsTest.cmake

cmake_minimum_required(VERSION 3.25)

set(presets_with_errors ci sanitize)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(COPY_FILE "${REPOSITORY}/CMakePresets.json" "${WORK_DIR}/CMakePresets.json")
file(WRITE "${WORK_DIR}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)
project(WarningFlags C CXX)
include(\"${REPOSITORY}/cmake/CompilerFlags.cmake\")
file(WRITE \"\${CMAKE_BINARY_DIR}/warning-flags.txt\" \"\${TAMBRO_WARNING_FLAGS}\")
")
execute_process(
    COMMAND "${CMAKE_COMMAND}" --preset "${PRESET}"
    WORKING_DIRECTORY "${WORK_DIR}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PRESET}: the configuration failed:\n${output}")
endif()
file(READ "${WORK_DIR}/build/${PRESET}/warning-flags.txt" flags)

if(NOT flags MATCHES "(^|;)(-Wall|/W4)(;|$)")
    message(FATAL_ERROR "${PRESET}: our code is built without warnings: ${flags}")
endif()
set(errors OFF)
if(flags MATCHES "(^|;)(-Werror|/WX)(;|$)")
    set(errors ON)
endif()
set(expected OFF)
if(PRESET IN_LIST presets_with_errors)
    set(expected ON)
endif()
if(NOT errors STREQUAL expected)
    message(FATAL_ERROR "${PRESET}: warnings as errors is ${errors}, expected ${expected} (only the presets "
        "${presets_with_errors} make warnings errors): ${flags}")
endif()
