# Fuzz targets of the file-format module: the whole read road through a
# memory token, each reader directly, and the run-length codecs. Seeds come
# from zfile_seeds (zfile/testsupport/seeds.cpp).
foreach(name read bmp pcx dcx rle tiff jpeg gif)
  qv_fuzz_target(zfile_${name} SOURCES fuzz_zfile_${name}.cpp LIBS zfile_testsupport)
endforeach()
# The layered page reader with an edit committed over the input, and an
# input-driven edit script checked against a model of its commits.
foreach(name zwf zwf_edit)
  qv_fuzz_target(zfile_${name} SOURCES fuzz_zfile_${name}.cpp LIBS zfile_testsupport)
endforeach()
