# The registry's store file reader and writer; seeds come from
# registry_write_seeds (platform/registry/tests/write_registry_seeds.cpp).
qv_fuzz_target(registry_store SOURCES fuzz_registry_store.cpp LIBS platform_registry)
target_include_directories(fuzz_registry_store PRIVATE ${CMAKE_SOURCE_DIR}/platform/registry/src)
