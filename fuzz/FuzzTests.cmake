# One CTest test per fuzz target (label "fuzz"): scripts/fuzz.sh builds the
# targets with clang in a build directory of their own and runs one of them
# for HALVECOR_FUZZ_SECONDS; any crash, hang or sanitizer report fails it.
set(HALVECOR_FUZZ_SECONDS 60 CACHE STRING "How long each fuzz target runs under CTest, in seconds")
find_program(HALVECOR_FUZZ_CLANG clang++)
if(HALVECOR_FUZZ_CLANG)
    # Room for building the targets first, on a busy machine.
    math(EXPR fuzz_timeout "${HALVECOR_FUZZ_SECONDS} + 1800")
    foreach(target soap_response soap_request rtf_reader settings_format)
        add_test(NAME fuzz_${target}
                 COMMAND ${PROJECT_SOURCE_DIR}/scripts/fuzz.sh
                         --target ${target} --seconds ${HALVECOR_FUZZ_SECONDS})
        set_tests_properties(fuzz_${target} PROPERTIES
            LABELS fuzz TIMEOUT ${fuzz_timeout}
            ENVIRONMENT "HALVECOR_FUZZ_BUILD_DIR=${CMAKE_BINARY_DIR}/build-fuzz;FUZZ_CXX=${HALVECOR_FUZZ_CLANG}")
    endforeach()
else()
    message(STATUS "clang++ not found: the fuzz tests are not registered")
endif()
