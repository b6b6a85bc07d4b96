// The print dialog as the printing tests answer it, and what ShowPrintDlg
// must offer in it.
#ifndef PAGEWRAP_TESTS_PRINT_DIALOG_H
#define PAGEWRAP_TESTS_PRINT_DIALOG_H

#include <gtest/gtest.h>
#include <win/commdlg_script.h>

#include <vector>

namespace korvantatest {

// OK on the "PDF" queue with the pages from to to.
inline win::PrintDialogAnswer pagesOnPdf(win::WORD from, win::WORD to) {
    win::PrintDialogAnswer a;
    a.printer = "PDF";
    a.range = win::PD_PAGENUMS;
    a.fromPage = from;
    a.toPage = to;
    return a;
}

// One dialog, offering pages 1 to count (the least 1, the most count), one
// copy, no selection and no print to file.
inline void expectOffered(const std::vector<win::PrintDialogRequest>& dialogs, win::WORD count) {
    ASSERT_EQ(dialogs.size(), 1u);
    const win::PrintDialogRequest& r = dialogs[0];
    EXPECT_EQ(r.fromPage, 1);
    EXPECT_EQ(r.toPage, count);
    EXPECT_EQ(r.minPage, 1);
    EXPECT_EQ(r.maxPage, count);
    EXPECT_EQ(r.copies, 1);
    EXPECT_FALSE(r.selectionShown);
    EXPECT_FALSE(r.printToFileShown);
}

}  // namespace korvantatest

#endif
