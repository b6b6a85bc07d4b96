# Execute frames from other programs: the server's frame reader. Seeds come
# from dde_write_frame_seeds (platform/dde/tests/write_frame_seeds.cpp).
qv_fuzz_target(dde_frames SOURCES fuzz_dde_frames.cpp LIBS platform_dde)
target_include_directories(fuzz_dde_frames PRIVATE ${CMAKE_SOURCE_DIR}/platform/dde/src)
