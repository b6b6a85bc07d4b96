# The font player over outside PFR data: read in pieces into a resource (in
# memory or a spill file), the core built over it, every font's information
# read, a memory DC bound, every face selected, measured and drawn at depths
# 1 and 4, the resource removed. Seeds come from dsqocx_fonts_write_seeds
# (dsqocx/fonts/tests/write_seeds.cpp).
qv_fuzz_target(player_resource SOURCES fuzz_player_resource.cpp
  LIBS dsqocx_fontlib dsqocx_fonts_testsupport)
