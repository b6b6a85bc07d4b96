# Property streams of controls from outside: the stream form's reader and a
# control loading through it. Seeds come from afx_write_persist_seeds
# (platform/afx/tests/write_persist_seeds.cpp).
qv_fuzz_target(persist_stream SOURCES fuzz_persist_stream.cpp LIBS platform_afx)
