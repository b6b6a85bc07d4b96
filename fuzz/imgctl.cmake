# The imaging controls' page layer on outside files: open, count, a
# thumbnail of page 1 and a page deleted from a copy. Seeds from
# imgctl_write_fuzz_seeds (imgctl/tests/write_fuzz_seeds.cpp).
qv_fuzz_target(imgctl_pages SOURCES fuzz_imgctl_pages.cpp LIBS imgctl_pages)
# The image-edit control's paste: a DIB of the clipboard into a page. Seeds
# from imgctl_write_fuzz_seeds <pages folder> <paste folder>.
qv_fuzz_target(imgedit_paste SOURCES fuzz_imgedit_paste.cpp
  ${CMAKE_SOURCE_DIR}/imgctl/src/edit/editpaste.cpp LIBS imgctl_pages)
