# Fuzz targets of the viewer control's shell. Seeds of dsq_framework_text
# come from dsqcontrol_write_text_seeds (dsqocx/control/tests/write_text_seeds.cpp).
qv_fuzz_target(dsq_framework_text SOURCES fuzz_dsq_framework_text.cpp LIBS dsqocx_all)
