# Configures (once) and builds the fuzz targets' replay programs with AddressSanitizer and
# UndefinedBehaviorSanitizer, as a -DVARNELLE_SANITIZE=address,undefined build makes them, in a build
# directory of their own: only the target "fuzzers" is built, so only they and the libraries they link are
# compiled. Run by the test fuzz_sanitized_build (fuzz/CMakeLists.txt):
#   cmake -DSOURCE=<source tree> -DBINARY=<build dir> -DGENERATOR=<generator> -DC_COMPILER=<cc>
#         -DCXX_COMPILER=<c++> [-DLAUNCHER=<compiler launcher>] -P SanitizedReplays.cmake
foreach(variable SOURCE BINARY GENERATOR C_COMPILER CXX_COMPILER)
    if(NOT ${variable})
        message(FATAL_ERROR "SanitizedReplays.cmake needs -D${variable}=...")
    endif()
endforeach()

if(NOT EXISTS ${BINARY}/CMakeCache.txt)
    # Unoptimised: the seeds are small, and it compiles in two thirds of the time -O1 takes. Warnings do
    # not stop this build: the instrumentation makes gcc warn where the normal build, which treats
    # warnings as errors, does not.
    execute_process(
        COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G ${GENERATOR}
                -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
                -DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER} -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER}
                -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS_RELEASE=-O0 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-O0 -DNDEBUG"
                -DVARNELLE_SANITIZE=address,undefined -DVARNELLE_WERROR=OFF
        RESULT_VARIABLE configured)
    if(NOT configured EQUAL 0)
        file(REMOVE ${BINARY}/CMakeCache.txt)
        message(FATAL_ERROR "the sanitized replay build could not be configured")
    endif()
endif()

# Sources are found by globbing, and moc does not notice a header added later until another file of its
# target changes: when the set of headers changed since the last build, moc looks at everything again
# (as scripts/build does for the main build).
file(GLOB_RECURSE headers RELATIVE ${SOURCE} ${SOURCE}/src/*.h)
list(SORT headers)
string(SHA1 headers_sum "${headers}")
set(headers_file ${BINARY}/.headers)
if(EXISTS ${headers_file})
    file(READ ${headers_file} headers_before)
    if(NOT headers_before STREQUAL headers_sum)
        file(GLOB autogen LIST_DIRECTORIES true ${BINARY}/*_autogen ${BINARY}/*/*_autogen)
        if(autogen)
            file(REMOVE_RECURSE ${autogen})
        endif()
    endif()
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} --target fuzzers RESULT_VARIABLE built)
if(NOT built EQUAL 0)
    message(FATAL_ERROR "the sanitized replay programs could not be built")
endif()
file(WRITE ${headers_file} "${headers_sum}")
