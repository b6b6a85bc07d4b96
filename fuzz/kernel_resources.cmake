# Resource containers read as data-file modules; seeds come from
# kernel_write_resource_seeds (platform/kernel/tests/write_resource_seeds.cpp).
qv_fuzz_target(resource_container SOURCES fuzz_resource_container.cpp LIBS platform_kernel)
target_include_directories(fuzz_resource_container PRIVATE ${CMAKE_SOURCE_DIR}/platform/kernel/src)
# Text from outside through the code pages, comparisons and the formatter
# (seeds from kernel_write_resource_seeds too).
qv_fuzz_target(codepage_text SOURCES fuzz_codepage_text.cpp LIBS platform_kernel)
