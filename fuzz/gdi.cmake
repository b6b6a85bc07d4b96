# Fuzz targets of the GDI layer.
qv_fuzz_target(gdi_dib SOURCES fuzz_gdi_dib.cpp LIBS platform_gdi)
