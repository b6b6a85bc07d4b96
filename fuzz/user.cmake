# Fuzz targets of the window layer: other programs' clipboard data (seeds
# from user_write_fuzz_seeds, platform/user/tests/write_fuzz_seeds.cpp),
# menu templates of resources, and cursor and icon resources (which a module
# loaded as a data file brings; seeds from user_write_cursor_seeds,
# platform/user/tests/write_cursor_seeds.cpp).
find_package(Qt6 REQUIRED COMPONENTS Gui)
qv_fuzz_target(clipboard_intake SOURCES fuzz_clipboard_intake.cpp LIBS platform_user platform_gdi Qt6::Gui)
target_include_directories(fuzz_clipboard_intake PRIVATE ${CMAKE_SOURCE_DIR}/platform/user/src)
qv_fuzz_target(menu_template SOURCES fuzz_menu_template.cpp LIBS platform_user)
target_include_directories(fuzz_menu_template PRIVATE ${CMAKE_SOURCE_DIR}/platform/user/src)
qv_fuzz_target(cursor_resource SOURCES fuzz_cursor_resource.cpp LIBS platform_user Qt6::Gui)
target_include_directories(fuzz_cursor_resource PRIVATE ${CMAKE_SOURCE_DIR}/platform/user/src)
# Dialog templates of resources (seeds from user_write_fuzz_seeds).
qv_fuzz_target(dialog_template SOURCES fuzz_dialog_template.cpp LIBS platform_user)
target_include_directories(fuzz_dialog_template PRIVATE ${CMAKE_SOURCE_DIR}/platform/user/src)
