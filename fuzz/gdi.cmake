# Fuzz targets of the GDI layer.
qv_fuzz_target(gdi_dib SOURCES fuzz_gdi_dib.cpp LIBS platform_gdi)
find_package(Cups REQUIRED)
qv_fuzz_target(gdi_printers SOURCES fuzz_gdi_printers.cpp LIBS platform_gdi Cups::Cups)
target_include_directories(fuzz_gdi_printers PRIVATE ${CMAKE_SOURCE_DIR}/platform/gdi/src)
qv_fuzz_target(font_resource_file SOURCES fuzz_font_resource_file.cpp LIBS platform_gdi)
target_include_directories(fuzz_font_resource_file PRIVATE ${CMAKE_SOURCE_DIR}/platform/gdi/src)
qv_fuzz_target(wmf SOURCES fuzz_wmf.cpp LIBS platform_gdi qv_sanitizer_options)
