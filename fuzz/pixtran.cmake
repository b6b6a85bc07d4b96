# Fuzz targets of the PixTran driver interface: what SANE backends hand
# over (option descriptors, device records). Seeds are committed under
# corpus/pixtran_options.
qv_fuzz_target(pixtran_options SOURCES fuzz_pixtran_options.cpp LIBS platform_pixtran_objects)
