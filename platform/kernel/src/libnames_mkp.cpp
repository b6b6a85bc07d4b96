// The ordinals of MKP32, the annotation toolkit: ordinal n is entry n - 1.
// 1 to 4 are the control module's entry points, kept free here; there is
// no 5 and none from 132 to 199.
#include "libnames.h"

namespace win::detail {

// Gives the export name for each ordinal, so that GetProcAddress can turn a number into a symbol
// for dlsym. Position is the only link between the two: ordinal 33 reads index 32,
// "MKP_dll_version", so adding or dropping an entry in the middle renumbers all that follow. A
// null entry, such as index 149 for ordinal 150, makes the lookup fail with ERROR_PROC_NOT_FOUND,
// as does 204, beyond the count. Too many entries will not compile, but too few silently leave
// nulls at the end. The extern declaration in libnames.h gives this const array external linkage.
const char* const kMkpOrdinals[kMkpOrdinalCount] = {
    nullptr, nullptr, nullptr, nullptr, nullptr,       // 1 to 5
    "MKP_annotation_automated_toolbox",                // 6
    "MKP_annotation_automated_toolbox_get",            // 7
    "MKP_annotation_copy_WMF",                         // 8
    "MKP_annotation_create",                           // 9
    "MKP_annotation_DDB_set",                          // 10
    "MKP_annotation_destroy",                          // 11
    "MKP_annotation_DIB_handle_set",                   // 12
    "MKP_annotation_DIB_pointer_set",                  // 13
    "MKP_annotation_enumerate",                        // 14
    "MKP_annotation_flip",                             // 15
    "MKP_annotation_mirror",                           // 16
    "MKP_annotation_open_fd",                          // 17
    "MKP_annotation_open",                             // 18
    "MKP_annotation_paint",                            // 19
    "MKP_annotation_paste",                            // 20
    "MKP_annotation_physical_size",                    // 21
    "MKP_annotation_print",                            // 22
    "MKP_annotation_rotate",                           // 23
    "MKP_annotation_save_fd",                          // 24
    "MKP_annotation_save_WMF",                         // 25
    "MKP_annotation_save",                             // 26
    "MKP_annotation_scroll_resync",                    // 27
    "MKP_annotation_simulated_run_mode_set",           // 28
    "MKP_annotation_undo",                             // 29
    "MKP_annotation_undo_buffer_set",                  // 30
    "MKP_annotation_user_object_add",                  // 31
    "MKP_annotation_virtual_size",                     // 32
    "MKP_dll_version",                                 // 33
    "MKP_object_activate",                             // 34
    "MKP_object_activate_point",                       // 35
    "MKP_object_background_get",                       // 36
    "MKP_object_background_set",                       // 37
    "MKP_object_background_set_next",                  // 38
    "MKP_object_background_set_selected",              // 39
    "MKP_object_bitmap_get",                           // 40
    "MKP_object_bitmap_set",                           // 41
    "MKP_object_bitmap_set_next",                      // 42
    "MKP_object_bitmap_set_selected",                  // 43
    "MKP_object_bring_to_front",                       // 44
    "MKP_object_copy",                                 // 45
    "MKP_object_copy_selected",                        // 46
    "MKP_object_create",                               // 47
    "MKP_object_create_indirect",                      // 48
    "MKP_object_cut",                                  // 49
    "MKP_object_cut_selected",                         // 50
    "MKP_object_delete",                               // 51
    "MKP_object_delete_selected",                      // 52
    "MKP_object_desc_get",                             // 53
    "MKP_object_desc_size",                            // 54
    "MKP_object_flip",                                 // 55
    "MKP_object_flip_selected",                        // 56
    "MKP_object_font_get",                             // 57
    "MKP_object_font_set",                             // 58
    "MKP_object_font_set_next",                        // 59
    "MKP_object_font_set_selected",                    // 60
    "MKP_object_foreground_get",                       // 61
    "MKP_object_foreground_set",                       // 62
    "MKP_object_foreground_set_next",                  // 63
    "MKP_object_foreground_set_selected",              // 64
    "MKP_object_get",                                  // 65
    "MKP_object_line_style_get",                       // 66
    "MKP_object_line_style_set",                       // 67
    "MKP_object_line_style_set_next",                  // 68
    "MKP_object_line_style_set_selected",              // 69
    "MKP_object_line_thickness_get",                   // 70
    "MKP_object_line_thickness_set",                   // 71
    "MKP_object_line_thickness_set_next",              // 72
    "MKP_object_line_thickness_set_selected",          // 73
    "MKP_object_mirror",                               // 74
    "MKP_object_mirror_selected",                      // 75
    "MKP_object_mode_get",                             // 76
    "MKP_object_mode_set",                             // 77
    "MKP_object_mode_set_next",                        // 78
    "MKP_object_mode_set_selected",                    // 79
    "MKP_object_move",                                 // 80
    "MKP_object_move_selected",                        // 81
    "MKP_object_pattern_get",                          // 82
    "MKP_object_pattern_set",                          // 83
    "MKP_object_pattern_set_next",                     // 84
    "MKP_object_pattern_set_selected",                 // 85
    "MKP_object_position_get",                         // 86
    "MKP_object_resize",                               // 87
    "MKP_object_resize_point",                         // 88
    "MKP_object_rotate",                               // 89
    "MKP_object_rotate_selected",                      // 90
    "MKP_object_select_multiple",                      // 91
    "MKP_object_select_rect",                          // 92
    "MKP_object_select_single",                        // 93
    "MKP_object_selected",                             // 94
    "MKP_object_send_to_back",                         // 95
    "MKP_object_size_get",                             // 96
    "MKP_object_text_get",                             // 97
    "MKP_object_text_set",                             // 98
    "MKP_object_text_set_next",                        // 99
    "MKP_object_text_set_selected",                    // 100
    "MKP_object_type_get",                             // 101
    "MKP_annotation_arrow_set",                        // 102
    "MKP_annotation_merge",                            // 103
    "MKP_dll_favor_speed",                             // 104
    "MKP_annotation_shape_set",                        // 105
    "MKP_annotation_cursor_get",                       // 106
    "MKP_annotation_origin_set",                       // 107
    "MKP_object_create_indirect_id",                   // 108
    "MKP_annotation_automated_toolbox_behavior_set",   // 109
    "MKP_annotation_deselect",                         // 110
    "MKP_object_deselect",                             // 111
    "MKP_annotation_automated_toolbox_object_enable",  // 112
    "MKP_object_lock_set",                             // 113
    "MKP_object_lock_get",                             // 114
    "MKP_annotation_lock_set",                         // 115
    "MKP_annotation_lock_get",                         // 116
    "MKP_annotation_lock_show",                        // 117
    "MKP_annotation_lock_hide",                        // 118
    "MKP_annotation_lock_hidden",                      // 119
    "MKP_object_tag_set",                              // 120
    "MKP_object_tag_get",                              // 121
    "MKP_annotation_control_update_set",               // 122
    "MKP_annotation_undo_count_get",                   // 123
    "MKP_annotation_paste_available",                  // 124
    "MKP_annotation_select_count_get",                 // 125
    "MKP_object_arrow_get",                            // 126
    "MKP_object_arrow_set",                            // 127
    "MKP_object_arrow_set_next",                       // 128
    "MKP_object_arrow_set_selected",                   // 129
    "MKP_annotation_DPI_set",                          // 130
    "MKP_annotation_automated_menu_enable",            // 131
    // 132 to 199
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "MKP_annotation_automate",              // 200
    "MKP_annotation_automated_menu_get",    // 201
    "MKP_annotation_automated_object_get",  // 202
    "MKP_annotation_automated_object_set",  // 203
};

}  // namespace win::detail
