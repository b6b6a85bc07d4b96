# Fuzz targets of the annotation toolkit: object blocks and records from
# outside bytes (seeds from mkp_write_fuzz_seeds, markup/tests/write_fuzz_seeds.cpp).
find_package(Qt6 REQUIRED COMPONENTS Gui)
qv_fuzz_target(mkp_objects SOURCES fuzz_mkp_objects.cpp LIBS mkp_objects Qt6::Gui
  qv_sanitizer_options)
# Redactions burnt into DIBs from outside bytes (seeds from
# mkp_write_redaction_seeds, markup/tests/write_redaction_seeds.cpp).
qv_fuzz_target(mkp_redaction SOURCES fuzz_mkp_redaction.cpp LIBS mkp_objects Qt6::Gui)
# Annotation files read from an open file (seeds from mkp_write_file_seeds,
# markup/tests/write_file_seeds.cpp).
qv_fuzz_target(mkp_file SOURCES fuzz_mkp_file.cpp LIBS mkp_objects Qt6::Gui qv_sanitizer_options)
# Blocks pasted as the private clipboard format (seeds from
# mkp_write_file_seeds).
qv_fuzz_target(mkp_clip SOURCES fuzz_mkp_clip.cpp LIBS mkp_objects Qt6::Gui qv_sanitizer_options)
# Pasted blocks holding records of the annotation control's own type (seeds
# from mkp_write_file_seeds, as for mkp_clip).
qv_fuzz_target(mkp_user SOURCES fuzz_mkp_user.cpp LIBS mkp_control mkp_objects platform_afx_module Qt6::Gui
  qv_sanitizer_options)
