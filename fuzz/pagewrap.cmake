# The wrapper's shortcut resolution on shortcut files from anywhere. Seeds:
# the shell layer's shortcut seeds (shell_write_link_seeds) and desktop
# entries whose targets exist.
qv_fuzz_target(pagewrap_link SOURCES fuzz_pagewrap_link.cpp LIBS TY_Korvanta)
