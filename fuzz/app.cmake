# Fuzz target of the main program: the values of its settings key (read from
# the registry store) and the stored window position. Seeds come from
# app_write_settings_seeds (write_settings_seeds.cpp). The remembered
# file-type choices go through ReassertAssociations over GIO.
qv_fuzz_target(settings SOURCES fuzz_settings.cpp LIBS qvimage_core qv_sanitizer_options)
target_link_libraries(fuzz_settings PRIVATE PkgConfig::GIO)
add_dependencies(fuzz_settings QV_LANG)
add_executable(app_write_settings_seeds write_settings_seeds.cpp)
# Commands from outside the main program: execute strings through the
# tokenizer and the window's dispatch, argument vectors through the
# command-line reader. Seeds come from app_write_command_seeds
# (write_command_seeds.cpp).
qv_fuzz_target(qvimage_commands SOURCES fuzz_qvimage_commands.cpp
  LIBS qvimage_core qv_sanitizer_options)
add_dependencies(fuzz_qvimage_commands QV_LANG)
add_executable(app_write_command_seeds write_command_seeds.cpp)
