# Fuzz target of the forms run time: the stored tool-bar layout (a registry
# value) read back by the tool bar. Seeds come from
# forms_write_fuzz_seeds (write_toolbar_layout_seeds.cpp).
qv_fuzz_target(toolbar_layout
  SOURCES fuzz_toolbar_layout.cpp ${PROJECT_SOURCE_DIR}/platform/forms/src/toolbarlayout.cpp)
target_include_directories(fuzz_toolbar_layout PRIVATE ${PROJECT_SOURCE_DIR}/platform/forms/include)
add_executable(forms_write_fuzz_seeds write_toolbar_layout_seeds.cpp)
