# Shader programs, image filters and their catalogue, drawing primitives, textures and frame buffers.
set(gpu_dir ${CMAKE_CURRENT_SOURCE_DIR}/canvora_linux)
add_library(canvora_gpu STATIC
  ${gpu_dir}/CGLProgram.cpp
  ${gpu_dir}/GLHelpers.cpp
  ${gpu_dir}/CImageFilterInfo.cpp
  ${gpu_dir}/XRD_ImageFilterInfo.cpp
  ${gpu_dir}/CGPUImageFilter.cpp
  ${gpu_dir}/CImageFilter.cpp
  ${gpu_dir}/DrawingPrimitives.cpp
  ${gpu_dir}/CTempSignManagerment.cpp
  ${gpu_dir}/CTexture2D.cpp
  ${gpu_dir}/CDisplayTexture.cpp
  ${gpu_dir}/CCellBatch.cpp)
target_include_directories(canvora_gpu PUBLIC ${CANVORA_INCLUDE_DIRS})
target_link_libraries(canvora_gpu PUBLIC canvora_base PkgConfig::EPOXY)
