# Helpers shared by every folder's CMakeLists.txt.
#
#   kelvo_test(<name> SOURCES <files...> LIBS <targets...> [ENV <VAR=value...>] [TIMEOUT <s>]
#              [LABELS <labels...>] [SCREEN])
#       A GoogleTest binary; each TEST becomes one CTest test.  It links kelvo_build_paths, whose
#       tests/support/build_paths.h names the test data, the build tree and the files of the
#       build's targets.  LABELS marks every test of the
#       binary ("long": minutes of run time, started first; still run by scripts/test.sh, left
#       out by `ctest -LE long`).  SCREEN: its tests start the real program (see kelvo_screen_tests).
#       A binary with SCREEN or run on the offscreen platform (ENV QT_QPA_PLATFORM=offscreen)
#       starts each test with the GUI test mode cleared and settings and runtime folders of its
#       own, and fails a test that leaves a top-level window showing or failures of its GUI
#       script unexamined (tests/support/leftover_windows.h).
#   kelvo_screen_tests([<names...>])
#       Called at the end of a folder's list file: marks the folder's tests whose names hold
#       "xvfb", and the tests named, as runs of the real program on a screen.
#   kelvo_bench(<name> SOURCES <files...> LIBS <targets...>)
#       A Google Benchmark program (never run by CTest), linked with kelvo_build_paths.
#   kelvo_bench_real_kernel(<name> SOURCES <files...> [LIBS <targets...>])
#       A benchmark over the real kernel (bench/kernel_link/bench_link_support.h): linked with
#       kernel_link and tovu, built after platform_kernel and kernsrv.  Call it only when both
#       targets exist.
#   kelvo_fuzz(<name> SOURCES <files...> LIBS <targets...>)
#       A libFuzzer target; run it with scripts/fuzz.sh <name> <seconds>.
#   kelvo_build_paths()
#       Called once, after every folder has made its targets: the library kelvo_build_paths
#       (tests/support/build_paths.h) of this build's paths and of the files of the targets in
#       KELVO_PATH_TARGETS, from a source it generates in the build tree.  Paths stay out of
#       compile flags: there they would differ in every checkout and make the compiler cache
#       miss every file of a target in a clone at a new path; here only the one generated file
#       differs.

# A run of the real program starts the program, an X server and often a kernel server, and waits
# for what it must see; many at once on a busy machine make each slow enough to miss its time
# limit.  Such tests carry the label "screen" (`ctest -L screen`) and each holds one of the
# "screens" of the resource file below, which ctest reads from the build folder: three screens
# for four of the processors this configuration may use (`nproc`), at least two and at most
# eight, is how many run side by side, whatever `ctest -j` says.  Each takes one of ctest's
# slots: it waits more than it computes (a third to three quarters of a processor, measured in
# the two builds), so the tests beside it keep the processors busy, and scripts/test.sh gives
# ctest one slot more than the machine has processors.  A high cost makes a run without timings
# of its own start them first rather than leaving them, a few at a time, to the end.
execute_process(COMMAND nproc OUTPUT_VARIABLE KELVO_PROCESSORS OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE nproc_status ERROR_QUIET)
if(NOT nproc_status EQUAL 0 OR NOT KELVO_PROCESSORS MATCHES "^[0-9]+$")
    set(KELVO_PROCESSORS 2)
endif()
math(EXPR KELVO_SCREENS "${KELVO_PROCESSORS} * 3 / 4")
if(KELVO_SCREENS LESS 2)
    set(KELVO_SCREENS 2)
elseif(KELVO_SCREENS GREATER 8)
    set(KELVO_SCREENS 8)
endif()
set(KELVO_SCREEN_RESOURCES "${CMAKE_BINARY_DIR}/ctest_resources.json")
file(WRITE "${KELVO_SCREEN_RESOURCES}"
     "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"screens\": [{\"id\": \"xvfb\", \"slots\": ${KELVO_SCREENS}}]}]}\n")
set(CTEST_RESOURCE_SPEC_FILE "${KELVO_SCREEN_RESOURCES}")
# What each screen test holds of that file's resources.
set(KELVO_SCREEN_HOLDS "screens:1")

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
        set_property(TEST ${tests} PROPERTY RESOURCE_GROUPS ${KELVO_SCREEN_HOLDS})
        set_property(TEST ${tests} PROPERTY COST 1000)
    endif()
endfunction()

# One ctest test per test suite of a test program: the suite's cases run in one process, with
# the suite's name as the test's.  A test process pays the start-up of its sanitizers and
# libraries (0.2-1 s in the sanitizer build) whatever it runs, so one process per case spent
# more time starting than testing.  The suites are found in the sources (TEST, TEST_F,
# TEST_P, TYPED_TEST and TYPED_TEST_P); a last test, "<program>.others", runs every case no
# suite's filter names, so a declaration the search missed still runs.
function(kelvo_add_suite_tests name timeout properties)
    set(suites)
    foreach(source IN LISTS ARGN)
        get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        file(STRINGS "${path}" lines REGEX "^[ \t]*(TYPED_)?TEST(_F|_P)?\\([ \t]*[A-Za-z0-9_]+[ \t]*,")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[ \t]*(TYPED_)?TEST(_F|_P)?\\([ \t]*([A-Za-z0-9_]+).*" "\\3" suite "${line}")
            list(APPEND suites ${suite})
        endforeach()
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
    endforeach()
    list(REMOVE_DUPLICATES suites)
    set(all)
    foreach(suite IN LISTS suites)
        # Plain and fixture cases, value-parameterised ones (Prefix/Suite.Case/N) and typed
        # ones (Suite/N.Case).
        set(filter "${suite}.*:*/${suite}.*:${suite}/*")
        string(APPEND all ":${filter}")
        # Two programs may hold suites of one name: the later one's test is named by both.
        get_property(taken GLOBAL PROPERTY KELVO_SUITE_TESTS)
        set(test ${suite})
        if(test IN_LIST taken)
            set(test ${name}.${suite})
        endif()
        set_property(GLOBAL APPEND PROPERTY KELVO_SUITE_TESTS ${test})
        add_test(NAME ${test} COMMAND ${name} --gtest_filter=${filter})
        set_tests_properties(${test} PROPERTIES TIMEOUT ${timeout} ${properties})
    endforeach()
    if(all)
        string(SUBSTRING "${all}" 1 -1 all)
        add_test(NAME ${name}.others COMMAND ${name} "--gtest_filter=-${all}")
    else()
        add_test(NAME ${name}.others COMMAND ${name})
    endif()
    set_tests_properties(${name}.others PROPERTIES TIMEOUT ${timeout} ${properties})
endfunction()

function(kelvo_test name)
    cmake_parse_arguments(T "SCREEN;EACH_CASE" "TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} kelvo_build_paths GTest::gtest GTest::gtest_main GTest::gmock)
    # A fault prints the stack that took it (tests/support/crash_trace.cpp), compiled once.
    if(NOT TARGET kelvo_crash_trace)
        add_library(kelvo_crash_trace OBJECT ${PROJECT_SOURCE_DIR}/tests/support/crash_trace.cpp)
    endif()
    target_link_libraries(${name} PRIVATE kelvo_crash_trace)
    # The suites that make windows (on the offscreen platform or a screen) start every test
    # clean and check after it that it left no top-level window showing and no failure of its
    # GUI script unexamined (tests/support/leftover_windows.h).
    if(T_SCREEN OR "QT_QPA_PLATFORM=offscreen" IN_LIST T_ENV)
        target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/leftover_windows.cpp)
        target_link_libraries(${name} PRIVATE gui)
        # The message hooks of util/messages.h are cleared too, where util is built.
        if(TARGET util)
            target_link_libraries(${name} PRIVATE util)
            target_compile_definitions(${name} PRIVATE KELVO_TESTS_HAVE_UTIL)
        endif()
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    # The environment goes through `env` as the target's launcher, which gtest_discover_tests
    # uses both to list and to run the tests; a list in the ENVIRONMENT property would be split
    # into further property names.
    if(T_ENV)
        set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR env ${T_ENV})
    endif()
    set(properties)
    if(T_SCREEN)
        # The discovered tests' properties go on as one flat list, where a second label would
        # read as a property name.
        if(T_LABELS)
            message(FATAL_ERROR "kelvo_test(${name}): SCREEN takes the test's one label")
        endif()
        set(T_LABELS screen)
        list(APPEND properties RESOURCE_GROUPS ${KELVO_SCREEN_HOLDS} COST 1000)
    endif()
    if(T_LABELS)
        list(APPEND properties LABELS "${T_LABELS}")
    endif()
    # A test of minutes starts before everything else in a run without timings of its own
    # (above the screen runs' cost): started late, it would run on alone at the end.
    if("long" IN_LIST T_LABELS)
        list(APPEND properties COST 2000)
    endif()
    if(T_SCREEN OR T_EACH_CASE)
        # A process per case: the programs that start the real program, and the in-process
        # window tests, whose cases share one application object and its windows.
        gtest_discover_tests(${name}
            DISCOVERY_MODE PRE_TEST
            DISCOVERY_TIMEOUT 60
            PROPERTIES TIMEOUT ${T_TIMEOUT} ${properties})
    else()
        # A suite gets three times a case's time.
        math(EXPR suite_timeout "${T_TIMEOUT} * 3")
        kelvo_add_suite_tests(${name} ${suite_timeout} "${properties}" ${T_SOURCES})
    endif()
endfunction()

function(kelvo_bench name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${B_SOURCES})
    target_link_libraries(${name} PRIVATE ${B_LIBS} kelvo_build_paths benchmark::benchmark benchmark::benchmark_main)
    # The shared helpers of bench/support/ are included from the source tree's top.
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

function(kelvo_bench_real_kernel name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    kelvo_bench(${name}
        SOURCES ${B_SOURCES} ${PROJECT_SOURCE_DIR}/bench/kernel_link/bench_link_lsan.cpp
        LIBS kernel_link tovu ${B_LIBS})
    add_dependencies(${name} platform_kernel kernsrv)
endfunction()

function(kelvo_fuzz name)
    cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# The targets whose files build_paths::target_file names: programs and libraries that tests,
# benchmarks and fuzz targets start or load.
set(KELVO_PATH_TARGETS
    platform_kernel kernsrv kl_script_kernel kl_echo_server wkelvo install_probe oleport ole_fake
    psdriver ddesend ddesend_fake_program vetlin srcmend arcman hdb_crash_driver hidden3d_draw
    bench_startup_driver bench_qt_hello_mdi)

function(kelvo_build_paths)
    set(KELVO_BUILD_PATHS_TARGETS "")
    foreach(target IN LISTS KELVO_PATH_TARGETS)
        if(TARGET ${target})
            string(APPEND KELVO_BUILD_PATHS_TARGETS "    {\"${target}\", \"$<TARGET_FILE:${target}>\"},\n")
        else()
            string(APPEND KELVO_BUILD_PATHS_TARGETS "    {\"${target}\", \"\"},\n")
        endif()
    endforeach()
    set(folder ${PROJECT_BINARY_DIR}/build_paths)
    # The paths go in first; the targets' files are known only when the build files are written.
    configure_file(${PROJECT_SOURCE_DIR}/tests/support/build_paths.cpp.in ${folder}/build_paths.cpp.in @ONLY)
    file(GENERATE OUTPUT ${folder}/build_paths.cpp INPUT ${folder}/build_paths.cpp.in)
    add_library(kelvo_build_paths STATIC ${folder}/build_paths.cpp)
    target_include_directories(kelvo_build_paths PUBLIC ${PROJECT_SOURCE_DIR})
    # The build tree and its data folder are util's (util/build_tree.h).
    target_link_libraries(kelvo_build_paths PUBLIC util)
endfunction()
