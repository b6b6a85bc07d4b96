# Fuzz targets of the image module.
qv_fuzz_target(zistream SOURCES fuzz_zistream.cpp LIBS Zimage)
# Autoscan sessions (seeds committed under corpus/ziautoscan).
qv_fuzz_target(ziautoscan SOURCES fuzz_ziautoscan.cpp LIBS Zimage)
