# Runs one store scenario in a home of its own, emptied first: the bank root and its seeding are
# decided once per process and must start from nothing on every run.
#   -DTEST_EXECUTABLE=... -DTEST_FILTER=... -DTEST_HOME=...
foreach (required TEST_EXECUTABLE TEST_FILTER TEST_HOME)
    if (NOT DEFINED ${required})
        message (FATAL_ERROR "${required} is not set")
    endif()
endforeach()

file (REMOVE_RECURSE "${TEST_HOME}")
file (MAKE_DIRECTORY "${TEST_HOME}/home" "${TEST_HOME}/config")

execute_process (
    COMMAND "${CMAKE_COMMAND}" -E env
        "VELLORAN_STORE_TEST_HOME=${TEST_HOME}"
        "HOME=${TEST_HOME}/home"
        "XDG_DATA_HOME=${TEST_HOME}/data"
        "XDG_CONFIG_HOME=${TEST_HOME}/config"
        "XDG_DATA_DIRS=${TEST_HOME}/system-local:${TEST_HOME}/system"
        "${TEST_EXECUTABLE}" "--gtest_filter=${TEST_FILTER}"
    RESULT_VARIABLE result)

if (NOT result EQUAL 0)
    message (FATAL_ERROR "${TEST_FILTER} failed (${result})")
endif()
