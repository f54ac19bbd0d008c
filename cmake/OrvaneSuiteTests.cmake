# Read by ctest in the address-sanitizer build, once per test program (see orvane_add_tests): one test per
# GoogleTest suite of the program, named "<program>: <suite>.*", which runs the suite's tests in one process.
# The suites matching ORVANE_SUITES_ONE_BY_ONE (those that run in real time) are left to the discovered tests,
# one process each. The program's list of tests is kept beside this file's copy until the program changes.
set(orvane_list_ "${ORVANE_SUITES_WORKING_DIRECTORY}/Testing/suites/${ORVANE_SUITES_PROGRAM_NAME}.txt")
if(NOT EXISTS "${ORVANE_SUITES_PROGRAM}")
    message(FATAL_ERROR "test program ${ORVANE_SUITES_PROGRAM} is missing: build it first")
endif()
if(NOT EXISTS "${orvane_list_}" OR "${ORVANE_SUITES_PROGRAM}" IS_NEWER_THAN "${orvane_list_}")
    execute_process(COMMAND "${ORVANE_SUITES_PROGRAM}" --gtest_list_tests
        WORKING_DIRECTORY "${ORVANE_SUITES_WORKING_DIRECTORY}" TIMEOUT 120
        OUTPUT_VARIABLE orvane_output_ RESULT_VARIABLE orvane_result_)
    if(NOT orvane_result_ EQUAL 0)
        message(FATAL_ERROR "listing the tests of ${ORVANE_SUITES_PROGRAM} failed (${orvane_result_}):\n${orvane_output_}")
    endif()
    file(WRITE "${orvane_list_}" "${orvane_output_}")
endif()
# Brackets and semicolons in parameters are replaced first, so every line is one list element; they do not
# reach the names used here.
file(READ "${orvane_list_}" orvane_output_)
string(REGEX REPLACE "[][;]" "_" orvane_output_ "${orvane_output_}")
string(REPLACE "\n" ";" orvane_lines_ "${orvane_output_}")
set(orvane_suites_ "")
set(orvane_suite_ "")
foreach(orvane_line_ IN LISTS orvane_lines_)
    # A suite's line is its name and a dot (a typed suite's parameter follows after "#"); its tests' lines
    # are indented.
    if(orvane_line_ MATCHES "^([^ #]+)[.]( +#.*)?$")
        set(orvane_suite_ "${CMAKE_MATCH_1}")
        if(orvane_suite_ MATCHES "${ORVANE_SUITES_ONE_BY_ONE}" OR orvane_suite_ MATCHES "^DISABLED_")
            set(orvane_suite_ "")
        else()
            set("orvane_count_${orvane_suite_}" 0)
        endif()
    elseif(orvane_suite_ AND orvane_line_ MATCHES "^  ([^ #]+)")
        if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
            if("${orvane_count_${orvane_suite_}}" EQUAL 0)
                list(APPEND orvane_suites_ "${orvane_suite_}")
            endif()
            math(EXPR "orvane_count_${orvane_suite_}" "${orvane_count_${orvane_suite_}} + 1")
        endif()
    endif()
endforeach()
foreach(orvane_suite_ IN LISTS orvane_suites_)
    set(orvane_name_ "${ORVANE_SUITES_PROGRAM_NAME}: ${orvane_suite_}.*")
    set(orvane_count_ "${orvane_count_${orvane_suite_}}")
    add_test("${orvane_name_}" "${ORVANE_SUITES_PROGRAM}" "--gtest_filter=${orvane_suite_}.*")
    # A suite gets every test's bound of time and ten seconds a test; tests/TestCosts.cmake adds the long
    # tests' own. Bigger suites start first.
    math(EXPR orvane_timeout_ "${ORVANE_SUITES_TIMEOUT} + 10 * ${orvane_count_}")
    set_tests_properties("${orvane_name_}" PROPERTIES LABELS "${ORVANE_SUITES_LABELS}"
        ENVIRONMENT "${ORVANE_SUITES_ENVIRONMENT}" WORKING_DIRECTORY "${ORVANE_SUITES_WORKING_DIRECTORY}"
        TIMEOUT ${orvane_timeout_} COST ${orvane_count_})
    list(APPEND ORVANE_SUITE_TESTS "${orvane_name_}")
    set("ORVANE_SUITE_TEST_${orvane_suite_}." "${orvane_name_}")
    set("ORVANE_SUITE_COUNT_${orvane_suite_}." "${orvane_count_}")
endforeach()
