# Fuzz targets of the scanning module: the scanner hints file. Seeds come
# from zscan_write_hints_seeds (zscan/tests/write_hints_seeds.cpp).
qv_fuzz_target(zscan_hints SOURCES fuzz_zscan_hints.cpp LIBS zscan_objects)
target_include_directories(fuzz_zscan_hints PRIVATE ${CMAKE_SOURCE_DIR}/zscan/src)
# Capability containers a source hands back (seeds in fuzz/corpus/zscan_capcontainer).
qv_fuzz_target(zscan_capcontainer SOURCES fuzz_zscan_capcontainer.cpp LIBS zscan_objects)
target_include_directories(fuzz_zscan_capcontainer PRIVATE ${CMAKE_SOURCE_DIR}/zscan/src)
