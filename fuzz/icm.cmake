# Fuzz targets of the colour-management module: profile files, opened,
# their headers changed as the image module changes them, and chained into
# worlds that match a few pixels. Seeds (written by icm_write_profile_seeds)
# are committed under corpus/icm_profile.
qv_fuzz_target(icm_profile SOURCES fuzz_icm_profile.cpp LIBS platform_icm_objects icm_testsupport)
