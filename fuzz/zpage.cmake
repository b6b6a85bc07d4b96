# Fuzz targets of the page API: file images read into page images.
qv_fuzz_target(zpage_read SOURCES fuzz_zpage_read.cpp LIBS zpage_objects)
target_include_directories(fuzz_zpage_read PRIVATE ${CMAKE_SOURCE_DIR}/api/zpage/src)
