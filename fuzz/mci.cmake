# WAV headers read by the MCI open command; seeds from mci_write_wave_seeds
# (platform/mci/tests/write_wave_seeds.cpp).
qv_fuzz_target(wave_header SOURCES fuzz_wave_header.cpp LIBS platform_mci)
target_include_directories(fuzz_wave_header PRIVATE ${CMAKE_SOURCE_DIR}/platform/mci/src)
