# Fuzz targets of the image library.
qv_fuzz_target(pixmill_ops SOURCES fuzz_pixmill_ops.cpp
  LIBS pixmill_testsupport pixmill_progress_standin)

# Writes the seed corpus of pixmill_ops: ./pixmill_seeds <folder>.
add_executable(pixmill_seeds pixmill_seeds.cpp)
