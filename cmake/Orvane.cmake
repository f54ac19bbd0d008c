# Helpers that turn the folder layout into targets, so adding a source file needs no CMake edit.

# Debug information in the optimised build. CI's plain build goes without (ORVANE_DEBUG_INFO=OFF): nothing
# its tests do reads it, and a cold build compiles in about 40 % less time. The sanitizer builds keep their
# line tables either way, so their reports still name file and line.
option(ORVANE_DEBUG_INFO "Debug information in the RelWithDebInfo build and line tables in the tests" ON)
if(NOT ORVANE_DEBUG_INFO AND NOT (ORVANE_SANITIZE OR ORVANE_TSAN OR ORVANE_FUZZ))
    foreach(lang C CXX)
        string(REGEX REPLACE "(^| )-g( |$)" " " CMAKE_${lang}_FLAGS_RELWITHDEBINFO "${CMAKE_${lang}_FLAGS_RELWITHDEBINFO}")
    endforeach()
    set(orvane_test_debug_info_ "")
else()
    set(orvane_test_debug_info_ -g1)
endif()

# orvane_library(<target> <folder>... [EXCLUDE <folder>...] [DEPS ...]): a static library of every .cpp
# under the folders but the excluded ones (an interface library while they have none yet).
# The libraries on the audio path; the sanitizer builds keep these at the release optimisation.
set(ORVANE_AUDIO_LIBRARIES orvane_platform orvane_platform_audiounit orvane_platform_audio orvane_platform_midi
    orvane_core orvane_effects orvane_tonegen orvane_extension_audiounit orvane_app_hosting orvane_app_midi
    orvane_app_engine)
# orvane_unity_build(<target>): with ORVANE_UNITY_BUILD the target's sources compile a few files to one
# compiler run, which reads the headers they share once: a cold build takes about half the CPU time. Files
# with compile definitions or options of their own still compile alone.
function(orvane_unity_build target)
    if(ORVANE_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ORVANE_UNITY_BATCH_SIZE})
    endif()
endfunction()

function(orvane_library target)
    cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
    set(sources "")
    foreach(folder ${ARG_UNPARSED_ARGUMENTS})
        file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.c)
        list(APPEND sources ${found})
    endforeach()
    foreach(folder ${ARG_EXCLUDE})
        list(FILTER sources EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${folder}/")
    endforeach()
    if(sources)
        add_library(${target} STATIC ${sources})
        target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
        target_link_libraries(${target} PUBLIC ${ARG_DEPS})
        orvane_unity_build(${target})
        # Under the sanitizers the screens' code is optimised lightly: it compiles in about half the time,
        # and its speed does not matter there. What renders audio keeps the release optimisation.
        if((ORVANE_SANITIZE OR ORVANE_TSAN) AND NOT target IN_LIST ORVANE_AUDIO_LIBRARIES)
            target_compile_options(${target} PRIVATE -Og)
        endif()
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
        target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    endif()
endfunction()

# Adds every direct subfolder of <folder> that has a CMakeLists.txt.
function(orvane_add_subdirectories folder)
    file(GLOB children CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*/CMakeLists.txt)
    list(SORT children)
    foreach(child ${children})
        get_filename_component(dir ${child} DIRECTORY)
        add_subdirectory(${dir})
    endforeach()
endfunction()

# Every test fails once it has run this long (a test that waits for ever then fails with its output shown,
# instead of holding the suite). The tests not listed in tests/TestCosts.cmake take seconds; on a machine
# whose cores the suite shares with builds, tests of about a minute took over five minutes. The
# listed long tests get a bound of their own there.
set(ORVANE_TEST_TIMEOUT_SECONDS 600)

# The test suites that play, record or click in real time on servers and displays of their own (JACK,
# Xvfb, jalv, Ardour): labelled `realtime`. On a machine whose cores the suite shares with builds, one of
# them now and then misses its time for reasons of the load alone; scripts/run-tests runs such a test once
# more, alone, after the suite (and every other test's failure stands as it is).
set(ORVANE_REALTIME_TEST_SUITES
    JackMidiInput JackOutput TestServers MainWindowTransportBar GalleryWindow Ardour Jalv JalvUi Lv2UiHost SuilUi
    OrvaneDeveloperHost OrvaneHeadless OrvaneHeadlessRates OrvaneHeadlessSongs OrvaneLiveSongRates
    OrvaneProgramScreen OrvaneStalledJack OrvaneWindow OrvaneWindowPlayer)
list(JOIN ORVANE_REALTIME_TEST_SUITES "|" orvane_realtime_suites_)
set(ORVANE_REALTIME_TEST_PATTERN "^([^/]*/)?(${orvane_realtime_suites_})[.]")
# The same suites as a GoogleTest suite name (without the test's) and as a GoogleTest filter.
set(ORVANE_REALTIME_SUITE_PATTERN "^([^/]*/)?(${orvane_realtime_suites_})$")
set(ORVANE_REALTIME_GTEST_FILTER "")
foreach(suite ${ORVANE_REALTIME_TEST_SUITES})
    list(APPEND ORVANE_REALTIME_GTEST_FILTER "${suite}.*" "*/${suite}.*")
endforeach()
list(JOIN ORVANE_REALTIME_GTEST_FILTER ":" ORVANE_REALTIME_GTEST_FILTER)

# Long plays in real time (a whole song, or every effect taken note by note), labelled `long-play`: the
# sanitized run (make test-sanitize) leaves them to the plain suite. What they check there is time and
# level; every code path they run also runs sanitized, in a shorter test:
# - a song played live (OrvaneLiveSongRates: sixty notes with tempo changes; OrvaneHeadlessSongs "demo"): the
#   live song path is played by OrvaneHeadlessSongs "phrase", and the same songs render through the same
#   player in OrvaneSongTiming and OrvaneRender.DemoSongRendersWholeAndBadFilesAreReported;
# - the demo song through the window's player: the player's clicks and play are those of
#   OrvaneWindowPlayer.ASongPickedInThePlayerKeepsItsTime (with a song of the user's Documents), the demo
#   song renders as above;
# - the program screen's effects picked and heard on one layer: the same picks and takes, in Split mode on
#   layer two, are InSplit2TheEffectsChangeLayerTwosNotesOnly.
# Names are matched as the realtime suites are (the instance's parameter shown as `.`).
set(ORVANE_LONG_PLAY_TESTS
    OrvaneLiveSongRates[.]LiveSongKeepsItsTime/
    OrvaneHeadlessSongs[.]LiveSongPlaysAtTheLevelItRenders/.demo.$
    OrvaneWindowPlayer[.]TheDemoSongPlaysAtTheLevelItRenders$
    OrvaneProgramScreen[.]DistortionDelayAndHallReverbPickedOnTheScreenAreHeard$)
list(JOIN ORVANE_LONG_PLAY_TESTS "|" orvane_long_play_tests_)
set(ORVANE_LONG_PLAY_TEST_PATTERN "^([^/]*/)?(${orvane_long_play_tests_})")

# What a folder may give one test file's object library after the tests are made (see orvane_group_test_files_).
set(ORVANE_TEST_FILE_SETTINGS LINK_LIBRARIES INTERFACE_LINK_LIBRARIES COMPILE_DEFINITIONS COMPILE_OPTIONS
    INCLUDE_DIRECTORIES LINK_OPTIONS COMPILE_FEATURES MANUALLY_ADDED_DEPENDENCIES SOURCES PRECOMPILE_HEADERS_REUSE_FROM)

# Tests: every tests/**/NAME_test.cpp is an object library named after its path (tests/app/engine/X_test.cpp
# is app_engine_X_test), so a folder may add links, definitions and dependencies to one file's tests by that
# name. The files under one top folder are linked into one test program, <top>_tests (and <top>_mt_tests for
# the NAME_mt_test.cpp files, which the thread-sanitizer run builds alone): each link of a test program takes
# in most of the libraries, so fewer programs build faster. A file that registers a global test environment
# or replaces the global operator new gets a program of its own (<name>s), so its set-up and its allocator
# stay with its own tests.
# Labels: the top folder (core, effects, ...), and "concurrency" for the NAME_mt_test.cpp programs. Tests
# see the generated bundle and content, and XDG folders inside the build tree, so no test touches the
# user's own files.
function(orvane_add_tests folder)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*_test.cpp)
    file(GLOB_RECURSE support CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/support/*.cpp)
    if(support)
        add_library(orvane_test_support STATIC ${support})
        target_link_libraries(orvane_test_support PUBLIC orvane_all orvane_build_paths GTest::gtest GTest::gmock)
        target_include_directories(orvane_test_support PUBLIC ${CMAKE_SOURCE_DIR})
    else()
        add_library(orvane_test_support INTERFACE)
        target_link_libraries(orvane_test_support INTERFACE orvane_all orvane_build_paths GTest::gtest GTest::gmock)
    endif()
    # Test code is compiled with line tables only (a failure still names file and line; no debug
    # information where ORVANE_DEBUG_INFO is off), which halves its compile time, and every test file
    # reuses one precompiled header of GoogleTest and the standard library, made with the support library. It is optimised lightly (-Og compiles in about
    # two thirds of the time of -O2); what it drives keeps the libraries' own flags.
    set(test_flags ${orvane_test_debug_info_} -Og)
    target_compile_options(orvane_test_support PRIVATE ${test_flags})
    target_precompile_headers(orvane_test_support PRIVATE ${CMAKE_SOURCE_DIR}/${folder}/support/Precompiled.h)
    # The thread-sanitizer run builds only the concurrency tests (and what they link).
    add_custom_target(orvane_concurrency_tests)
    set(programs "")
    foreach(test ${tests})
        file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/${folder} ${test})
        string(REGEX REPLACE "\\.cpp$" "" name ${rel})
        string(REPLACE "/" "_" name ${name})
        string(REGEX REPLACE "/.*$" "" program ${rel})
        file(READ ${test} text)
        if(text MATCHES "AddGlobalTestEnvironment|\nvoid\\* operator new")
            set(program ${name}s)
        elseif(test MATCHES "_mt_test\\.cpp$")
            set(program ${program}_mt_tests)
        else()
            set(program ${program}_tests)
        endif()
        add_library(${name} OBJECT ${test})
        target_link_libraries(${name} PRIVATE orvane_test_support)
        target_compile_options(${name} PRIVATE ${test_flags})
        target_precompile_headers(${name} REUSE_FROM orvane_test_support)
        add_dependencies(${name} orvane_content)
        set_property(GLOBAL APPEND PROPERTY ORVANE_TEST_FILES_${program} ${name})
        foreach(setting ${ORVANE_TEST_FILE_SETTINGS})
            get_target_property(value ${name} ${setting})
            set_property(GLOBAL PROPERTY ORVANE_TEST_${setting}_${name} "${value}")
        endforeach()
        if(NOT TARGET ${program})
            add_executable(${program})
            target_link_libraries(${program} PRIVATE orvane_test_support GTest::gtest_main)
            target_sources(${program} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/ExitWatchdog.cpp)
            add_dependencies(${program} orvane_content)
            list(APPEND programs ${program})
            string(REPLACE "/" ";" parts ${rel})
            list(GET parts 0 area)
            set(labels_${program} ${area})
            if(program MATCHES "_mt_tests$")
                list(APPEND labels_${program} concurrency)
                add_dependencies(orvane_concurrency_tests ${program})
            endif()
        endif()
    endforeach()
    # Which files of a program compile together is decided once the whole tree is read, since a folder may
    # still give one file links, definitions or dependencies of its own.
    set_property(GLOBAL PROPERTY ORVANE_TEST_PROGRAMS ${programs})
    set_property(GLOBAL PROPERTY ORVANE_TEST_FLAGS ${test_flags})
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL orvane_group_test_files_)
    set(environment
        "ORVANE_BUNDLE_DIR=${ORVANE_BUNDLE_DIR}"
        "ORVANE_CONTENT_DIR=${ORVANE_CONTENT_DIR}"
        "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/config"
        "XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-home/data")
    foreach(program ${programs})
        if(ORVANE_SANITIZE)
            # Under the address sanitizer a test program takes about a second to start and end (it maps and
            # registers the sanitizer's records of every linked library, and the leak check at exit reads
            # them all), several times what most tests take. So the sanitized run starts each program once
            # per GoogleTest suite (cmake/OrvaneSuiteTests.cmake), which runs the suite's tests one after
            # the other as the program does when run by hand; only the tests that play, record or click in
            # real time stay one process each, with their lanes, labels and second run alone.
            gtest_discover_tests(${program} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                                 WORKING_DIRECTORY ${CMAKE_BINARY_DIR} TEST_FILTER "${ORVANE_REALTIME_GTEST_FILTER}")
        else()
            gtest_discover_tests(${program} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                                 WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
        endif()
        # gtest_discover_tests flattens list-valued PROPERTIES (a second label or variable is lost), so
        # the labels and environment are set by a script that ctest reads after the discovered tests.
        set(properties_file ${CMAKE_CURRENT_BINARY_DIR}/${program}_properties.cmake)
        file(WRITE ${properties_file}
            "if(${program}_TESTS)\n"
            "  set_tests_properties(\${${program}_TESTS} PROPERTIES LABELS \"${labels_${program}}\" ENVIRONMENT \"${environment}\"\n"
            "                      TIMEOUT ${ORVANE_TEST_TIMEOUT_SECONDS})\n"
            "  foreach(test IN LISTS ${program}_TESTS)\n"
            "    set(labels \"${labels_${program}}\")\n"
            "    if(test MATCHES \"${ORVANE_REALTIME_TEST_PATTERN}\")\n"
            "      list(APPEND labels realtime)\n"
            "    endif()\n"
            "    if(test MATCHES \"${ORVANE_LONG_PLAY_TEST_PATTERN}\")\n"
            "      list(APPEND labels long-play)\n"
            "    endif()\n"
            "    if(NOT labels STREQUAL \"${labels_${program}}\")\n"
            "      set_tests_properties(\"\${test}\" PROPERTIES LABELS \"\${labels}\")\n"
            "    endif()\n"
            "  endforeach()\n"
            "endif()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties_file})
        if(ORVANE_SANITIZE)
            set(suites_file ${CMAKE_CURRENT_BINARY_DIR}/${program}_suites.cmake)
            string(CONCAT suites_content
                "set(ORVANE_SUITES_PROGRAM_NAME ${program})\n"
                "set(ORVANE_SUITES_PROGRAM [==[$<TARGET_FILE:${program}>]==])\n"
                "set(ORVANE_SUITES_LABELS [==[${labels_${program}}]==])\n"
                "set(ORVANE_SUITES_ENVIRONMENT [==[${environment}]==])\n"
                "set(ORVANE_SUITES_WORKING_DIRECTORY [==[${CMAKE_BINARY_DIR}]==])\n"
                "set(ORVANE_SUITES_ONE_BY_ONE [==[${ORVANE_REALTIME_SUITE_PATTERN}]==])\n"
                "set(ORVANE_SUITES_TIMEOUT ${ORVANE_TEST_TIMEOUT_SECONDS})\n"
                "include([==[${CMAKE_SOURCE_DIR}/cmake/OrvaneSuiteTests.cmake]==])\n")
            file(GENERATE OUTPUT ${suites_file} CONTENT "${suites_content}")
            set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${suites_file})
        endif()
    endforeach()
endfunction()

# Links each test program's files. With ORVANE_UNITY_BUILD the files that kept the settings every test file
# starts with compile ORVANE_TEST_UNITY_BATCH_SIZE to a compiler run (one object library per program,
# <program>_files), which reads GoogleTest and our headers once for all of them: about half the compile
# time. The files of one run share a translation unit, so their file-local names (anonymous namespaces,
# `using` declarations) must not meet; a clash shows as a redefinition in the build. The per-file object
# library of such a file stays defined (`ninja <name>` compiles the file alone) but is no longer part of
# the program. A file given links, definitions, options or dependencies of its own keeps its object
# library, so what it was given reaches it alone.
function(orvane_group_test_files_)
    get_property(programs GLOBAL PROPERTY ORVANE_TEST_PROGRAMS)
    get_property(test_flags GLOBAL PROPERTY ORVANE_TEST_FLAGS)
    foreach(program ${programs})
        get_property(names GLOBAL PROPERTY ORVANE_TEST_FILES_${program})
        set(grouped "")
        foreach(name ${names})
            set(alone OFF)
            if(NOT ORVANE_UNITY_BUILD)
                set(alone ON)
            endif()
            foreach(setting ${ORVANE_TEST_FILE_SETTINGS})
                get_target_property(value ${name} ${setting})
                get_property(first GLOBAL PROPERTY ORVANE_TEST_${setting}_${name})
                if(NOT "${value}" STREQUAL "${first}")
                    set(alone ON)
                endif()
            endforeach()
            if(alone)
                target_link_libraries(${program} PRIVATE ${name})
            else()
                list(APPEND grouped ${name})
            endif()
        endforeach()
        list(LENGTH grouped count)
        if(count EQUAL 1)
            target_link_libraries(${program} PRIVATE ${grouped})
        elseif(count GREATER 1)
            set(sources "")
            foreach(name ${grouped})
                get_target_property(source ${name} SOURCES)
                list(APPEND sources ${source})
                set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
            endforeach()
            add_library(${program}_files OBJECT ${sources})
            target_link_libraries(${program}_files PRIVATE orvane_test_support)
            target_compile_options(${program}_files PRIVATE ${test_flags})
            target_precompile_headers(${program}_files REUSE_FROM orvane_test_support)
            add_dependencies(${program}_files orvane_content)
            set_target_properties(${program}_files PROPERTIES UNITY_BUILD ON
                UNITY_BUILD_BATCH_SIZE ${ORVANE_TEST_UNITY_BATCH_SIZE})
            target_link_libraries(${program} PRIVATE ${program}_files)
        endif()
    endforeach()
endfunction()

# One benchmark program per bench/**/NAME_bench.cpp.
function(orvane_add_benchmarks folder)
    file(GLOB_RECURSE benches CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*_bench.cpp)
    foreach(bench ${benches})
        get_filename_component(name ${bench} NAME_WE)
        add_executable(${name} ${bench})
        target_link_libraries(${name} PRIVATE orvane_all orvane_build_paths benchmark::benchmark_main)
        add_dependencies(${name} orvane_content)
    endforeach()
endfunction()
