# Fuzz targets of the DSQ viewer control. Seeds of dsq_records come from
# dsq_write_record_seeds (dsqocx/core/tests/write_record_seeds.cpp).
qv_fuzz_target(dsq_records SOURCES fuzz_dsq_records.cpp LIBS dsqocx_all dsqocx_testsupport)
