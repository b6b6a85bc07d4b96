# Fuzz targets of the window layer. Cursor and icon resources (which a module
# loaded as a data file brings); seeds from user_write_cursor_seeds
# (platform/user/tests/write_cursor_seeds.cpp).
find_package(Qt6 REQUIRED COMPONENTS Gui)
qv_fuzz_target(cursor_resource SOURCES fuzz_cursor_resource.cpp LIBS platform_user Qt6::Gui)
target_include_directories(fuzz_cursor_resource PRIVATE ${CMAKE_SOURCE_DIR}/platform/user/src)
