# Registers a GoogleTest executable's tests with CTest, each with the given environment.
# gtest_discover_tests (CMake 3.25) flattens a list given as a property value, so an ENVIRONMENT of
# more than one variable would keep only the first; the discovered tests get their environment
# from a script that CTest includes after discovery instead. "<own-home>" in a value becomes a
# name of the test's own, so tests that run in parallel can each keep a home of their own.
function (velloran_discover_tests target)
    cmake_parse_arguments (ARG "" "LABEL" "ENVIRONMENT" ${ARGN})

    gtest_discover_tests (${target}
        DISCOVERY_MODE PRE_TEST
        TEST_LIST ${target}_TESTS
        PROPERTIES LABELS "${ARG_LABEL}")

    set (script "${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake")
    file (WRITE "${script}"
        "foreach (test IN LISTS ${target}_TESTS)\n"
        "    string (MAKE_C_IDENTIFIER \"${target}_\${test}\" home)\n"
        "    set (environment [==[${ARG_ENVIRONMENT}]==])\n"
        "    string (REPLACE \"<own-home>\" \"\${home}\" environment \"\${environment}\")\n"
        "    set_tests_properties (\"\${test}\" PROPERTIES ENVIRONMENT \"\${environment}\")\n"
        "endforeach()\n")
    set_property (DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()
