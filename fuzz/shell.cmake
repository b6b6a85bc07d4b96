# Shortcut files from anywhere: the shell-link object's readers. Seeds come
# from shell_write_link_seeds (platform/shell/tests/write_link_seeds.cpp).
qv_fuzz_target(shell_link SOURCES fuzz_shell_link.cpp LIBS platform_shell)
