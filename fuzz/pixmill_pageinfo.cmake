# Fuzz target of the image library's page information (text lines, text
# frames, region statistics); it reads the library's internal switches.
qv_fuzz_target(pixmill_pageinfo SOURCES fuzz_pixmill_pageinfo.cpp
  LIBS pixmill_testsupport pixmill_progress_standin)
target_include_directories(fuzz_pixmill_pageinfo PRIVATE ${CMAKE_SOURCE_DIR}/pixmill/src)
