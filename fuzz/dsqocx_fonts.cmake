# Fuzz targets of the viewer's font library: PFR data as documents carry it,
# through the reader (sources, memory plans, fonts, created fonts) and the
# glyph decoder (outline and bounds output, compound and bitmap glyphs).
# Seeds come from dsqocx_fonts_write_seeds (dsqocx/fonts/tests/write_seeds.cpp).
foreach(name pfr_reader pfr_glyphs)
  qv_fuzz_target(${name} SOURCES fuzz_${name}.cpp LIBS dsqocx_fontlib dsqocx_fonts_testsupport)
endforeach()
# The glyph program encoder against the reader: encode, decode, compare.
qv_fuzz_target(pfr_encode SOURCES fuzz_pfr_encode.cpp LIBS dsqocx_fontlib dsqocx_fonts_testsupport)
# The recorder core with random glyph procedures and bitmap glyphs in small
# work areas: every block written opens and every character decodes. Seeds
# come from dsqocx_fonts_write_seeds.
qv_fuzz_target(recorder_outlines SOURCES fuzz_recorder_outlines.cpp LIBS dsqocx_fontlib
  dsqocx_fonts_testsupport)
# Font descriptors of documents, read, written and read back. Seeds of it and
# of font_embedded come from dsqocx_fonts_write_descriptor_seeds
# (dsqocx/fonts/tests/write_descriptor_seeds.cpp).
qv_fuzz_target(font_descriptor SOURCES fuzz_font_descriptor.cpp LIBS dsqocx_all)
# Fonts a document carries, loaded by the text engine into the font player
# from outside bytes.
qv_fuzz_target(font_embedded SOURCES fuzz_font_embedded.cpp LIBS dsqocx_all Qt6::Gui
  qv_sanitizer_options)
# The document's resource list, font table and used-character set, and runs
# of font states, descriptors and text styles. Seeds come from
# dsqocx_fonts_write_docfont_seeds (dsqocx/fonts/tests/write_docfont_seeds.cpp).
qv_fuzz_target(dsq_fonts SOURCES fuzz_dsq_fonts.cpp LIBS dsqocx_all dsqocx_testsupport
  dsqocx_render_testsupport)
