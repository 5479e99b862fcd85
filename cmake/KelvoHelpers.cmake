# Helpers shared by every folder's CMakeLists.txt.
#
#   kelvo_test(<name> SOURCES <files...> LIBS <targets...> [ENV <VAR=value...>] [TIMEOUT <s>]
#              [LABELS <labels...>] [SCREEN])
#       A GoogleTest binary; each TEST becomes one CTest test.  KELVO_TEST_DATA is the absolute
#       path of tests/data, KELVO_BINARY_DIR the build tree.  LABELS marks every test of the
#       binary ("long": minutes of run time; still run by scripts/test.sh, left out by
#       `ctest -LE long`).  SCREEN: its tests start the real program (see kelvo_screen_tests).
#   kelvo_screen_tests([<names...>])
#       Called at the end of a folder's list file: marks the folder's tests whose names hold
#       "xvfb", and the tests named, as runs of the real program on a screen.
#   kelvo_bench(<name> SOURCES <files...> LIBS <targets...>)
#       A Google Benchmark program (never run by CTest).
#   kelvo_bench_real_kernel(<name> SOURCES <files...> [LIBS <targets...>])
#       A benchmark over the real kernel (bench/kernel_link/bench_link_support.h): linked with
#       kernel_link and tovu, KL_REAL_KERNEL and KL_KERNSRV the paths of platform_kernel and
#       kernsrv, built after them.  Call it only when both targets exist.
#   kelvo_fuzz(<name> SOURCES <files...> LIBS <targets...>)
#       A libFuzzer target; run it with scripts/fuzz.sh <name> <seconds>.

# A run of the real program starts the program, an X server and often a kernel server, and waits
# for what it must see; many at once on a busy machine make each slow enough to miss its time
# limit.  Each such test takes this many of ctest's slots: with `ctest -j N` on this machine's
# processors, about three processors go to each, and two always run side by side on a machine of
# two.  They carry the label "screen" (`ctest -L screen`), and a high cost, so that a run
# without timings of its own starts them first rather than leaving them, few at a time, to the
# end.  The processors counted are those this process may run on (`nproc`, as scripts/test.sh
# counts them for `ctest -j`), not all of the machine's: a run pinned to two of eight cores would
# otherwise give each screen run three slots, more than `ctest -j 2` has, and run them one at a
# time with nothing beside them.
execute_process(COMMAND nproc OUTPUT_VARIABLE kelvo_processors OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE kelvo_nproc_status)
if(NOT kelvo_nproc_status EQUAL 0 OR NOT kelvo_processors MATCHES "^[0-9]+$")
    cmake_host_system_information(RESULT kelvo_processors QUERY NUMBER_OF_LOGICAL_CORES)
endif()
math(EXPR KELVO_SCREEN_SLOTS "(${kelvo_processors} + 1) / 3")
if(KELVO_SCREEN_SLOTS LESS 1)
    set(KELVO_SCREEN_SLOTS 1)
endif()

function(kelvo_screen_tests)
    get_property(tests DIRECTORY PROPERTY TESTS)
    list(FILTER tests INCLUDE REGEX "xvfb")
    foreach(named IN LISTS ARGN)
        if(TEST ${named})
            list(APPEND tests ${named})
        endif()
    endforeach()
    if(tests)
        set_property(TEST ${tests} APPEND PROPERTY LABELS screen)
        set_property(TEST ${tests} PROPERTY PROCESSORS ${KELVO_SCREEN_SLOTS})
        set_property(TEST ${tests} PROPERTY COST 1000)
    endif()
endfunction()

function(kelvo_test name)
    cmake_parse_arguments(T "SCREEN" "TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_definitions(${name} PRIVATE
        KELVO_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
        KELVO_BINARY_DIR="${PROJECT_BINARY_DIR}")
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    # The environment goes through `env` as the target's launcher, which gtest_discover_tests
    # uses both to list and to run the tests; a list in the ENVIRONMENT property would be split
    # into further property names.
    if(T_ENV)
        set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR env ${T_ENV})
    endif()
    set(properties TIMEOUT ${T_TIMEOUT})
    if(T_SCREEN)
        # The discovered tests' properties go on as one flat list, where a second label would
        # read as a property name.
        if(T_LABELS)
            message(FATAL_ERROR "kelvo_test(${name}): SCREEN takes the test's one label")
        endif()
        set(T_LABELS screen)
        list(APPEND properties PROCESSORS ${KELVO_SCREEN_SLOTS} COST 1000)
    endif()
    if(T_LABELS)
        list(APPEND properties LABELS "${T_LABELS}")
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ${properties})
endfunction()

function(kelvo_bench name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${B_SOURCES})
    target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
    target_compile_definitions(${name} PRIVATE
        KELVO_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
        KELVO_BINARY_DIR="${PROJECT_BINARY_DIR}")
endfunction()

function(kelvo_bench_real_kernel name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    kelvo_bench(${name}
        SOURCES ${B_SOURCES} ${PROJECT_SOURCE_DIR}/bench/kernel_link/bench_link_lsan.cpp
        LIBS kernel_link tovu ${B_LIBS})
    target_compile_definitions(${name} PRIVATE
        KL_REAL_KERNEL="$<TARGET_FILE:platform_kernel>"
        KL_KERNSRV="$<TARGET_FILE:kernsrv>")
    add_dependencies(${name} platform_kernel kernsrv)
endfunction()

function(kelvo_fuzz name)
    cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
