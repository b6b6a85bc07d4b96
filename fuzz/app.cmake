# Fuzz target of the main program: the values of its settings key (read from
# the registry store) and the stored window position. Seeds come from
# app_write_settings_seeds (write_settings_seeds.cpp).
qv_fuzz_target(settings SOURCES fuzz_settings.cpp LIBS qvimage_core qv_sanitizer_options)
add_dependencies(fuzz_settings QV_LANG)
add_executable(app_write_settings_seeds write_settings_seeds.cpp)
