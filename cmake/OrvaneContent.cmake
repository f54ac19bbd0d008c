# Build steps of the generated content, recorded so that the content build test can run the very same
# command lines again into folders of its own (tests/content/content_build_test.cmake).
#
# orvane_content_command(STAGE <n> <add_custom_command arguments>)
#   Adds the custom command and records each of its COMMANDs that names the bundle or the default
#   container folder (stamp files and the like are build bookkeeping, not content). In a recorded
#   command a target name becomes the target's file, and the two folders become placeholders. Stages
#   run in ascending order: a command of stage 2 may read what stage 1 wrote.
include_guard(GLOBAL)

set_property(GLOBAL PROPERTY ORVANE_CONTENT_STEP_COUNT 0)

function(orvane_content_record_ stage command)
    set(names_content OFF)
    set(recorded)
    foreach(arg IN LISTS command)
        foreach(folder ${ORVANE_BUNDLE_DIR} ${ORVANE_CONTENT_DIR})
            string(FIND "${arg}" "${folder}" at)
            if(at EQUAL 0)
                set(names_content ON)
            endif()
        endforeach()
        string(REPLACE "${ORVANE_BUNDLE_DIR}" "@BUNDLE@" arg "${arg}")
        string(REPLACE "${ORVANE_CONTENT_DIR}" "@CONTENT@" arg "${arg}")
        list(APPEND recorded "${arg}")
    endforeach()
    if(NOT names_content)
        return()
    endif()
    list(GET recorded 0 program)
    if(TARGET ${program})
        list(REMOVE_AT recorded 0)
        list(PREPEND recorded "$<TARGET_FILE:${program}>")
    endif()
    get_property(count GLOBAL PROPERTY ORVANE_CONTENT_STEP_COUNT)
    set(line "list(APPEND ORVANE_CONTENT_STEPS_${stage} ${count})\nset(ORVANE_CONTENT_STEP_${count}")
    foreach(arg IN LISTS recorded)
        string(APPEND line " [==[${arg}]==]")
    endforeach()
    string(APPEND line ")\n")
    set_property(GLOBAL APPEND_STRING PROPERTY ORVANE_CONTENT_STEP_LINES "${line}")
    set_property(GLOBAL APPEND PROPERTY ORVANE_CONTENT_STAGES ${stage})
    math(EXPR count "${count} + 1")
    set_property(GLOBAL PROPERTY ORVANE_CONTENT_STEP_COUNT ${count})
endfunction()

# With ORVANE_CONTENT_FROM (another build folder of this checkout, whose content is built) the command is
# not run: its outputs come from that folder's content, copied by orvane_content_copy, and its generator
# programs are left out of the default build (see orvane_content_copied).
function(orvane_content_command)
    cmake_parse_arguments(PARSE_ARGV 0 ARG "" "STAGE" "")
    if(NOT ARG_STAGE MATCHES "^[0-9]+$")
        message(FATAL_ERROR "orvane_content_command needs STAGE <number>")
    endif()
    if(ORVANE_CONTENT_FROM)
        orvane_content_copied(${ARG_UNPARSED_ARGUMENTS})
    else()
        add_custom_command(${ARG_UNPARSED_ARGUMENTS})
    endif()
    set(keywords OUTPUT COMMAND ARGS MAIN_DEPENDENCY DEPENDS BYPRODUCTS IMPLICIT_DEPENDS WORKING_DIRECTORY
        COMMENT DEPFILE JOB_POOL VERBATIM APPEND USES_TERMINAL COMMAND_EXPAND_LISTS DEPENDS_EXPLICIT_ONLY)
    set(command)
    set(in_command OFF)
    foreach(arg IN LISTS ARG_UNPARSED_ARGUMENTS)
        if(arg IN_LIST keywords)
            if(in_command)
                orvane_content_record_(${ARG_STAGE} "${command}")
            endif()
            set(command)
            set(in_command OFF)
            if(arg STREQUAL "COMMAND")
                set(in_command ON)
            endif()
        elseif(in_command)
            list(APPEND command "${arg}")
        endif()
    endforeach()
    if(in_command)
        orvane_content_record_(${ARG_STAGE} "${command}")
    endif()
endfunction()

# orvane_content_copied(<add_custom_command arguments>): where the content is copied from another build
# folder, stands in for a generator's command. Its outputs inside the build folder are taken from the same
# place in the other one (a file missing there fails the build, rather than leaving a hole), stamps are
# touched, and the programs the command runs are built only when something else asks for them.
function(orvane_content_copied)
    cmake_parse_arguments(ARG "VERBATIM;APPEND;USES_TERMINAL;COMMAND_EXPAND_LISTS;DEPENDS_EXPLICIT_ONLY"
        "MAIN_DEPENDENCY;WORKING_DIRECTORY;COMMENT;DEPFILE;JOB_POOL" "OUTPUT;COMMAND;ARGS;DEPENDS;BYPRODUCTS;IMPLICIT_DEPENDS"
        ${ARGN})
    set(steps)
    foreach(output ${ARG_OUTPUT})
        string(FIND "${output}" "${CMAKE_CURRENT_BINARY_DIR}/" in_own_folder)
        string(FIND "${output}" "${CMAKE_BINARY_DIR}/" in_build)
        if(in_build EQUAL 0 AND NOT in_own_folder EQUAL 0)
            file(RELATIVE_PATH rel ${CMAKE_BINARY_DIR} ${output})
            list(APPEND steps COMMAND ${CMAKE_COMMAND} -E copy ${ORVANE_CONTENT_FROM}/${rel} ${output})
        else()
            list(APPEND steps COMMAND ${CMAKE_COMMAND} -E touch ${output})
        endif()
    endforeach()
    add_custom_command(OUTPUT ${ARG_OUTPUT} ${steps} DEPENDS orvane_content_copy VERBATIM)
    foreach(arg IN LISTS ARG_COMMAND)
        if(arg MATCHES "^\\$<TARGET_FILE:([^>]+)>$")
            set(arg ${CMAKE_MATCH_1})
        endif()
        if(TARGET ${arg})
            set_target_properties(${arg} PROPERTIES EXCLUDE_FROM_ALL ON)
        endif()
    endforeach()
endfunction()

# Once every tool has been read: write the recorded steps and add the test that runs them.
function(orvane_content_finish_)
    set(steps_file ${CMAKE_BINARY_DIR}/content-steps.cmake)
    get_property(lines GLOBAL PROPERTY ORVANE_CONTENT_STEP_LINES)
    get_property(stages GLOBAL PROPERTY ORVANE_CONTENT_STAGES)
    list(REMOVE_DUPLICATES stages)
    list(SORT stages COMPARE NATURAL)
    file(GENERATE OUTPUT ${steps_file}
         CONTENT "# Generated: the content build's command lines (see cmake/OrvaneContent.cmake).\nset(ORVANE_CONTENT_STAGES ${stages})\n${lines}")
    # Generating the content twice under the sanitizers would take most of a minute; the sanitizer
    # builds run the generators once as part of their build, and the normal build runs this test.
    if(NOT ORVANE_SANITIZE AND NOT ORVANE_TSAN)
        add_test(NAME content_build_determinism
                 COMMAND ${CMAKE_COMMAND} -DSTEPS_FILE=${steps_file}
                         -DWORK_DIR=${CMAKE_BINARY_DIR}/content-build-test -DRUNS=2
                         -P ${CMAKE_SOURCE_DIR}/tests/content/content_build_test.cmake)
        # It takes about 20 s on two cores: started among the first.
        set_tests_properties(content_build_determinism PROPERTIES LABELS content COST 21
                             TIMEOUT ${ORVANE_TEST_TIMEOUT_SECONDS})
    endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL orvane_content_finish_)
