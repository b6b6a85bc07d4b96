# Resource containers read as data-file modules. Seeds come from
# kernel_write_resource_seeds (platform/kernel/tests/write_resource_seeds.cpp).
qv_fuzz_target(resource_container SOURCES fuzz_resource_container.cpp LIBS platform_kernel)
target_include_directories(fuzz_resource_container PRIVATE ${CMAKE_SOURCE_DIR}/platform/kernel/src)
