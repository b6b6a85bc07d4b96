# Fuzz targets of the DSQ viewer control. Seeds of dsq_records come from
# dsq_write_record_seeds (dsqocx/core/tests/write_record_seeds.cpp), those of
# dsq_objects from dsq_write_object_seeds (write_object_seeds.cpp beside it).
qv_fuzz_target(dsq_records SOURCES fuzz_dsq_records.cpp LIBS dsqocx_all dsqocx_testsupport)
qv_fuzz_target(dsq_objects SOURCES fuzz_dsq_objects.cpp
  LIBS dsqocx_all dsqocx_testsupport dsqocx_render_testsupport)
