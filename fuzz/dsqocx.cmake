# Fuzz targets of the DSQ viewer control. Seeds of dsq_records come from
# dsq_write_record_seeds (dsqocx/core/tests/write_record_seeds.cpp), those
# of dsq_container from dsq_write_container_seeds and of dsq_objects from
# dsq_write_object_seeds (write_container_seeds.cpp and write_object_seeds.cpp
# beside it), those of dsq_lzw and dsq_lzss from dsq_write_coding_seeds
# (dsqocx/render/tests/write_coding_seeds.cpp).
qv_fuzz_target(dsq_records SOURCES fuzz_dsq_records.cpp LIBS dsqocx_all dsqocx_testsupport)
qv_fuzz_target(dsq_container SOURCES fuzz_dsq_container.cpp LIBS dsqocx_all dsqocx_testsupport)
qv_fuzz_target(dsq_objects SOURCES fuzz_dsq_objects.cpp
  LIBS dsqocx_all dsqocx_testsupport dsqocx_render_testsupport)
qv_fuzz_target(dsq_lzw SOURCES fuzz_dsq_lzw.cpp LIBS dsqocx_all)
qv_fuzz_target(dsq_lzss SOURCES fuzz_dsq_lzss.cpp LIBS dsqocx_all dsqocx_render_testsupport)
# Seeds of dsq_bitmaprecord and dsq_jpeg come from dsq_write_raster_seeds
# (dsqocx/render/tests/write_raster_seeds.cpp).
qv_fuzz_target(dsq_bitmaprecord SOURCES fuzz_dsq_bitmaprecord.cpp LIBS dsqocx_all)
qv_fuzz_target(dsq_jpeg SOURCES fuzz_dsq_jpeg.cpp LIBS dsqocx_all)
# Seeds of dsq_docinfo come from dsq_write_docinfo_seeds
# (dsqocx/core/tests/write_docinfo_seeds.cpp).
qv_fuzz_target(dsq_docinfo SOURCES fuzz_dsq_docinfo.cpp LIBS dsqocx_all dsqocx_testsupport)
# Seeds of dsq_driverreply come from dsq_write_driver_seeds
# (dsqocx/render/tests/write_driver_seeds.cpp).
qv_fuzz_target(dsq_driverreply SOURCES fuzz_dsq_driverreply.cpp
  LIBS dsqocx_all dsqocx_render_testsupport)
# Seeds of dsq_document come from dsq_write_document_seeds
# (dsqocx/core/tests/write_document_seeds.cpp).
qv_fuzz_target(dsq_document SOURCES fuzz_dsq_document.cpp LIBS dsqocx_all dsqocx_testsupport)
