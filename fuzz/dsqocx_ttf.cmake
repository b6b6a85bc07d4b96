# The TrueType builder of the viewer's font library over outside PFR data,
# its result read back by FreeType. Seeds come from dsqocx_fonts_write_seeds
# (dsqocx/fonts/tests/write_seeds.cpp).
qv_fuzz_target(pfr_ttf SOURCES fuzz_pfr_ttf.cpp LIBS dsqocx_fontlib dsqocx_fonts_testsupport)
