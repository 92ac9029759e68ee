# Configures, builds and runs the brush-text fuzz target for a bounded time; fails on any finding.
foreach(var FUZZ_SOURCE_DIR FUZZ_BINARY_DIR FUZZ_GENERATOR FUZZ_CXX BRUSHENGINE_DIR SEED_DIR FUZZ_SECONDS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${FUZZ_SOURCE_DIR} -B ${FUZZ_BINARY_DIR} -G ${FUZZ_GENERATOR}
          -DCMAKE_CXX_COMPILER=${FUZZ_CXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRUSHENGINE_DIR=${BRUSHENGINE_DIR}
  RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "configuring the fuzz target failed: ${result}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${FUZZ_BINARY_DIR} RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "building the fuzz target failed: ${result}")
endif()

# New inputs go to the first folder; the shipped brushes are read-only seeds.
file(MAKE_DIRECTORY ${FUZZ_BINARY_DIR}/corpus)
set(seeds ${FUZZ_BINARY_DIR}/corpus)
if(IS_DIRECTORY ${SEED_DIR})
  list(APPEND seeds ${SEED_DIR})
endif()
execute_process(
  COMMAND ${FUZZ_BINARY_DIR}/fuzz_brush_text -max_total_time=${FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048
          -max_len=4096 -close_fd_mask=1 -print_final_stats=1 -artifact_prefix=${FUZZ_BINARY_DIR}/ ${seeds}
  RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "the fuzz target found a failure (exit ${result}); the input is in ${FUZZ_BINARY_DIR}")
endif()
message(STATUS "fuzzing the brush-text parser for ${FUZZ_SECONDS} s found nothing")
