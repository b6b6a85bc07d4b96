# Fuzz targets of the page API: file images read into page images.
qv_fuzz_target(zpage_read SOURCES fuzz_zpage_read.cpp LIBS zpage_objects)
target_include_directories(fuzz_zpage_read PRIVATE ${CMAKE_SOURCE_DIR}/api/zpage/src)
# The page API through its exports: a memory file read and drawn. Its own
# corpus holds inputs found beyond the seeds of the file-format targets and
# of the page-image read, which a second test replays through it too.
qv_fuzz_target(zpage_exports SOURCES fuzz_zpage_exports.cpp LIBS ZPage32 platform_gdi platform_user Zfile Zscan32)
file(GLOB ZPAGE_EXPORTS_SEEDS LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/corpus/zfile_*)
if(QV_FUZZ)
  add_test(NAME fuzz_zpage_exports_seeds COMMAND fuzz_zpage_exports -runs=0
    ${ZPAGE_EXPORTS_SEEDS} ${CMAKE_CURRENT_SOURCE_DIR}/corpus/zpage_read)
else()
  add_test(NAME fuzz_zpage_exports_seeds COMMAND fuzz_zpage_exports
    ${ZPAGE_EXPORTS_SEEDS} ${CMAKE_CURRENT_SOURCE_DIR}/corpus/zpage_read)
endif()
set_tests_properties(fuzz_zpage_exports_seeds PROPERTIES LABELS fuzz)
