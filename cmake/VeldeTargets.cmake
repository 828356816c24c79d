# Helpers that keep each folder's CMakeLists.txt to a few lines.
#
#   velde_library(velde_core ALIAS velde::core DEPS fmt::fmt ...)
#       a static library of every .cpp below the current folder
#   velde_test(engine_core DEPS velde::core)
#       one GoogleTest binary of every .cpp in the current folder; each test is a ctest entry
#   velde_bench(core DEPS velde::core)
#       one Google Benchmark binary (bench_<name>) of every .cpp in the current folder
#   velde_fuzzer(bundle SOURCES fuzz_bundle.cpp DEPS velde::content)
#       a libFuzzer binary fuzz_<name> (only with VELDE_FUZZ)

function(velde_library target)
  cmake_parse_arguments(ARG "" "ALIAS" "DEPS;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    set(_src ${ARG_SOURCES})
  else()
    file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(${target} STATIC ${_src})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  if(ARG_ALIAS)
    add_library(${ARG_ALIAS} ALIAS ${target})
  endif()
  # The velde host links every library, so each subsystem can add its subcommands.
  set_property(GLOBAL APPEND PROPERTY VELDE_LIBRARIES ${target})
endfunction()

function(velde_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(test_${name} ${_src})
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(test_${name} PRIVATE
    VELDE_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VELDE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} PROPERTIES TIMEOUT 300)
endfunction()

function(velde_bench name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  if(NOT benchmark_FOUND)
    return()
  endif()
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(bench_${name} ${_src})
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(bench_${name} PRIVATE
    VELDE_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VELDE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()

function(velde_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT VELDE_FUZZ)
    return()
  endif()
  add_executable(fuzz_${name} ${ARG_SOURCES})
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
  add_dependencies(velde_fuzzers fuzz_${name})
endfunction()
