include(GoogleTest)

# tavrin_add_gtest(NAME n LABEL unit|gl|ui SOURCES ... [LIBS ...] [ENVIRONMENT ...])
function(tavrin_add_gtest)
  cmake_parse_arguments(T "" "NAME;LABEL" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${T_NAME} PRIVATE TAVRIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                             TAVRIN_BUNDLE_RESOURCES="${TAVRIN_RESOURCES_DIR}")
  # The sanitizer runtime's tracking of dynamic TLS guesses a block's bounds from the word before it; on a heap
  # block that happens to sit 16 bytes past a page boundary it reads the allocator's header as bounds and the
  # exit-time leak scan faults. The loader's TLS blocks are still scanned as the loader's own allocations.
  set(env "ASAN_OPTIONS=intercept_tls_get_addr=0" ${T_ENVIRONMENT}
      "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0"
      "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/tsan.supp")
  if(T_LABEL STREQUAL "gl")
    list(APPEND env "EGL_PLATFORM=surfaceless")
  endif()
  # The environment goes through a launcher: gtest_discover_tests flattens a list given as a property.
  set(launcher "/usr/bin/env;${env}")
  if(T_LABEL STREQUAL "ui")
    # Qt tests side by side would take the focus and the active window from each other on a shared display.
    list(APPEND launcher "${CMAKE_SOURCE_DIR}/tests/support/own-display")
  endif()
  set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
  # A test of the real program runs it with its own X server and software renderer: it counts for several
  # processors, so ctest does not crowd it with others until its waits for the screen run out.
  set(processors 1)
  if(T_LABEL STREQUAL "e2e")
    set(processors 3)
  endif()
  gtest_discover_tests(${T_NAME}
    TEST_PREFIX "${T_NAME}."
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${T_LABEL} TIMEOUT 600 PROCESSORS ${processors})
endfunction()

# tavrin_add_bench(NAME n SOURCES ... [LIBS ...]): a Google Benchmark program, run by scripts/bench only.
function(tavrin_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT benchmark_FOUND)
    message(FATAL_ERROR "${B_NAME}: Google Benchmark is needed for benchmarks")
  endif()
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  target_compile_definitions(${B_NAME} PRIVATE TAVRIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                             TAVRIN_BUNDLE_RESOURCES="${TAVRIN_RESOURCES_DIR}")
  set_property(GLOBAL APPEND PROPERTY TAVRIN_BENCHMARKS ${B_NAME})
  add_test(NAME bench.${B_NAME} COMMAND ${B_NAME} --benchmark_min_time=0.05)
  set_tests_properties(bench.${B_NAME} PROPERTIES LABELS bench ENVIRONMENT "EGL_PLATFORM=surfaceless")
endfunction()
