# Fuzz targets of the image module.
qv_fuzz_target(zistream SOURCES fuzz_zistream.cpp LIBS Zimage)
