# Compiler settings shared by our targets.

# Strict IEEE single/double arithmetic, so that the audio path gives the same bits on every build and
# the tests can compare it bit for bit: no fused multiply-add contraction, no fast-math and no
# machine-specific instruction sets.
function(tambro_apply_ieee target)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -ffp-contract=off -fno-fast-math)
    elseif(MSVC)
        target_compile_options(${target} PRIVATE /fp:precise)
    endif()
endfunction()

# Warnings for our own code, in every build. JUCE's module sources are compiled inside the plug-in
# target too, so for that target the flags go on our source files only (tambro_apply_warnings_to_sources).
# Warnings are errors only with TAMBRO_WARNINGS_AS_ERRORS, which the ci and sanitize presets turn on:
# in a user's build, a newer compiler, another platform or another JUCE that warns where ours does not
# must not stop the build.
option(TAMBRO_WARNINGS_AS_ERRORS "Treat warnings in our own code as errors (the ci and sanitize presets)" OFF)
set(TAMBRO_WARNING_FLAGS "")
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set(TAMBRO_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
        $<$<COMPILE_LANGUAGE:CXX>:-Woverloaded-virtual> $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor> -Wunused)
    if(TAMBRO_WARNINGS_AS_ERRORS)
        list(APPEND TAMBRO_WARNING_FLAGS -Werror)
    endif()
elseif(MSVC)
    set(TAMBRO_WARNING_FLAGS /W4)
    if(TAMBRO_WARNINGS_AS_ERRORS)
        list(APPEND TAMBRO_WARNING_FLAGS /WX)
    endif()
endif()

function(tambro_apply_warnings target)
    target_compile_options(${target} PRIVATE ${TAMBRO_WARNING_FLAGS})
endfunction()

function(tambro_apply_warnings_to_sources)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${TAMBRO_WARNING_FLAGS}")
endfunction()

# ccache, when present. CI clones into a new folder each time: hashing paths relative to the
# clone's root keeps the cache useful across clones.
find_program(TAMBRO_CCACHE ccache)
if(TAMBRO_CCACHE)
    find_program(TAMBRO_ENV env)
    set(CMAKE_CXX_COMPILER_LAUNCHER "${TAMBRO_ENV}" "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}" "CCACHE_NOHASHDIR=true"
        "${TAMBRO_CCACHE}")
    set(CMAKE_C_COMPILER_LAUNCHER "${CMAKE_CXX_COMPILER_LAUNCHER}")
endif()

# Sanitizer build: ASan and UBSan on everything, JUCE included.
option(TAMBRO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(TAMBRO_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        # GNU ld needs minutes for the instrumented plug-in; lld takes seconds.
        add_link_options(-fuse-ld=lld)
        # The plug-in is a shared library linked with --no-undefined: it takes the sanitizer runtime
        # as a shared library (as gcc does by default), found through an rpath to clang's runtime folder.
        execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=libclang_rt.asan-x86_64.so
            OUTPUT_VARIABLE tambro_asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
        get_filename_component(tambro_asan_runtime_dir "${tambro_asan_runtime}" DIRECTORY)
        add_link_options(-shared-libasan "-Wl,-rpath,${tambro_asan_runtime_dir}")
    endif()
endif()

# Fuzzing: libFuzzer's coverage instrumentation on everything, JUCE and the plug-in bundle included,
# so that the fuzz targets of tests/fuzz are guided through the code they reach. Only in a clang
# sanitizer build; the fuzz targets themselves link libFuzzer.
option(TAMBRO_FUZZ "Build and run the libFuzzer targets (needs TAMBRO_SANITIZE and clang)" OFF)
if(TAMBRO_FUZZ)
    if(NOT TAMBRO_SANITIZE OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "TAMBRO_FUZZ needs TAMBRO_SANITIZE=ON and clang")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
