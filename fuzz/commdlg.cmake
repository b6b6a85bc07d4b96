# Fuzz targets of the common dialogs: the DEVNAMES and DEVMODEA blocks
# callers hand back to the print dialog. Seeds come from
# commdlg_write_fuzz_seeds (platform/commdlg/tests/write_fuzz_seeds.cpp).
qv_fuzz_target(devnames_devmode SOURCES fuzz_devnames_devmode.cpp LIBS commdlg_devblocks)
