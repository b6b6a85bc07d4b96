# Fuzz targets of the platform layer.
qv_fuzz_target(private_profile_write SOURCES fuzz_private_profile_write.cpp LIBS platform_kernel)
target_include_directories(fuzz_private_profile_write PRIVATE
  ${CMAKE_SOURCE_DIR}/platform/kernel/src)
qv_fuzz_target(ini SOURCES fuzz_ini.cpp LIBS platform_kernel)
target_include_directories(fuzz_ini PRIVATE ${CMAKE_SOURCE_DIR}/platform/kernel/src)
