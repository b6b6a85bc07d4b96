# Fuzz targets of the platform layer.
qv_fuzz_target(ini SOURCES fuzz_ini.cpp LIBS platform_kernel)
target_include_directories(fuzz_ini PRIVATE ${CMAKE_SOURCE_DIR}/platform/kernel/src)
