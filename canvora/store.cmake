# The document store: the .trdb file, its save thread and queries, and the layers' cell cache. No GL.
add_library(canvora_store STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/SqlFormat.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/CSqlStatement.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/CSaveQueue.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/CStatementPool.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/CDatabase.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/CCellBufferCache.cpp)
target_include_directories(canvora_store PUBLIC ${CANVORA_INCLUDE_DIRS})
# The filter-chain text form reads the filter catalogue (CImageFilterInfo, no GL calls) of the GPU area.
target_link_libraries(canvora_store PUBLIC canvora_base canvora_gpu PkgConfig::SQLITE3 Threads::Threads)
