# Compiles a one-line source that includes HEADER with the include folders an area's own sources get
# (INCLUDES, separated by "|"), and checks the outcome: EXPECT "found" wants it to compile, "hidden" wants
# the compiler to fail because it cannot find the header (any other error is a failure of the check).
foreach(var CXX INCLUDES HEADER EXPECT WORK_DIR NAME)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckInclude.cmake needs -D${var}=...")
  endif()
endforeach()

file(MAKE_DIRECTORY ${WORK_DIR})
set(probe ${WORK_DIR}/${NAME}.cpp)
file(WRITE ${probe} "#include \"${HEADER}\"\n")
string(REPLACE "|" ";" include_list "${INCLUDES}")
set(flags)
foreach(dir ${include_list})
  list(APPEND flags "-I${dir}")
endforeach()
execute_process(
  COMMAND ${CXX} -std=c++20 -fPIC -fsyntax-only ${flags} ${probe}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)

if(EXPECT STREQUAL "found")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${HEADER} should compile with these include folders:\n${INCLUDES}\n${err}")
  endif()
elseif(EXPECT STREQUAL "hidden")
  if(result EQUAL 0)
    message(FATAL_ERROR "${HEADER} is visible though the area may not see it; include folders:\n${INCLUDES}")
  endif()
  string(FIND "${err}" "${HEADER}: No such file or directory" missing)
  if(missing EQUAL -1)
    message(FATAL_ERROR "${HEADER} failed for another reason than not being found:\n${err}")
  endif()
else()
  message(FATAL_ERROR "EXPECT must be found or hidden, not ${EXPECT}")
endif()
