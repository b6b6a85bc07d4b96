// Control arrays: indexes with gaps, one option per container, error 340,
// elements loaded as copies of the template and unloaded with their window.
#include <forms/controls.h>
#include <forms/picturebox.h>
#include <win/user.h>

#include <QWidget>
#include <vector>

#include "forms_test.h"
#include "qt_input.h"

namespace formstest {
namespace {

using namespace win::forms;

// Builds a form with two option button arrays, one per frame, then checks arrays through lookups,
// real input and the window behind each element. The first test reads the arrays that Design lays
// out; the other two add arrays to a plain Form, and grow and shrink them with Load and Unload. A
// handler is told which element raised the event through its index argument. Input is followed by
// pump() before the results are read.
class OptionsForm : public Form {
  public:
    OptionsForm() : Form("frmOptions") {}
    Frame* fraZoom = nullptr;
    Frame* fraLocation = nullptr;
    ControlArray<OptionButton>* opgZoomOpen = nullptr;
    ControlArray<OptionButton>* opgLocation = nullptr;
    std::vector<int> clicks;

  protected:
    void Design() override {
        Move(0, 0, 9000, 6000);
        fraZoom = &Add<Frame>("fraZoom");
        fraZoom->Move(120, 120, 3000, 2400);
        fraLocation = &Add<Frame>("fraLocation");
        fraLocation->Move(3300, 120, 3000, 2400);
        opgZoomOpen = &AddArray<OptionButton>("opgZoomOpen");
        for (int i : {0, 1, 2, 4}) {
            OptionButton& o = opgZoomOpen->Add(i, fraZoom);
            // The row is worked out apart from the index, so the gap at 3 leaves no empty row:
            // index 4 takes row 3, at 240 + 400 * 3 = 1440.
            o.Move(120, 240 + 400 * (i > 2 ? 3 : i), 2400, 300);
            o.Click = [this](int index) { clicks.push_back(index); };
        }
        opgLocation = &AddArray<OptionButton>("opgLocation");
        // Here the lowest index is 4, so 4 is subtracted to start at the top: element 4 sits at
        // 240, element 5 at 640.
        for (int i : {4, 5})
            opgLocation->Add(i, fraLocation).Move(120, 240 + 400 * (i - 4), 2400, 300);
    }
};

class ControlArrays : public FormsTest {};

TEST_F(ControlArrays, OptionArraysWithGapsInTheirOwnFrames) {
    OptionsForm f;
    f.Show();
    pump();
    EXPECT_EQ(f.opgZoomOpen->Indexes(), (std::vector<int>{0, 1, 2, 4}));
    EXPECT_EQ(f.opgZoomOpen->LBound(), 0);
    // The bounds are the lowest and highest index, not a count: four elements, yet UBound is 4. A
    // loop from LBound to UBound would therefore meet the missing 3.
    EXPECT_EQ(f.opgZoomOpen->UBound(), 4);
    EXPECT_EQ(f.opgLocation->Indexes(), (std::vector<int>{4, 5}));
    // Caught by hand because the error number is read from the exception itself.
    try {
        (*f.opgZoomOpen)(3);
        ADD_FAILURE() << "element 3 exists";
    } catch (const Error& e) {
        EXPECT_EQ(e.Number, vbErrNoSuchElement);
    }
    f.opgLocation->operator()(5).SetValue(true);
    for (int i : {0, 1, 2}) (*f.opgZoomOpen)(i).SetValue(true);
    // Drops whatever the setup above recorded, so the list holds just what the real click adds.
    f.clicks.clear();
    // A real click on element 4.
    OptionButton& four = (*f.opgZoomOpen)(4);
    usertest::click(four.hWnd(), centre(four.hWnd()));
    pump();
    EXPECT_EQ(f.clicks, std::vector<int>{4});
    EXPECT_TRUE(four.Value());
    // Element 2 was the last one set, so the click on 4 must have cleared it: the array acts as
    // one group despite the gap.
    for (int i : {0, 1, 2}) EXPECT_FALSE((*f.opgZoomOpen)(i).Value()) << i;
    // The other frame's array keeps its choice.
    EXPECT_TRUE((*f.opgLocation)(5).Value());
    EXPECT_FALSE((*f.opgLocation)(4).Value());
    // Parent is the form even for a control inside a frame; the frame is its Container, checked
    // below.
    EXPECT_EQ(&f.FindControl("opgZoomOpen", 4)->Parent(), &f);
    EXPECT_EQ(four.Widget()->objectName(), "opgZoomOpen");
    EXPECT_EQ(f.Widget()->objectName(), "frmOptions");
    EXPECT_EQ(f.FindControl("opgZoomOpen", 4)->Container(), f.fraZoom);
}

TEST_F(ControlArrays, LoadCopiesTemplateAndUnloadRemovesIt) {
    Form f("frmMain");
    f.Show();
    auto& picEdit = f.AddArray<PictureBox>("picEdit");
    PictureBox& tmpl = picEdit.Add(0);
    tmpl.Move(150, 300, 3000, 1500);
    tmpl.SetTag("page");
    tmpl.SetScaleMode(vbPixels);
    tmpl.SetDrawWidth(3);
    tmpl.SetToolTipText("Page");
    std::vector<int> downs;
    // Set before Load, so the copy can take the handler over. The press on element 3 below must
    // arrive here with index 3, not the template's 0.
    tmpl.MouseDown = [&](int index, int, int, float, float) { downs.push_back(index); };

    win::forms::Load(picEdit, 3);
    PictureBox& three = picEdit(3);
    EXPECT_EQ(three.Index(), 3);
    EXPECT_EQ(three.Name(), "picEdit");
    EXPECT_EQ(three.Tag(), "page");
    EXPECT_EQ(three.Width(), 3000.0f);
    EXPECT_EQ(three.Height(), 1500.0f);
    EXPECT_EQ(three.ScaleMode(), vbPixels);
    EXPECT_EQ(three.DrawWidth(), 3);
    EXPECT_EQ(three.ToolTipText(), "Page");
    EXPECT_FALSE(three.Visible());
    EXPECT_NE(three.hWnd(), tmpl.hWnd());
    // A loaded element starts hidden, whatever the template shows, so it needs this before it can
    // be pressed.
    three.SetVisible(true);
    three.ZOrder(0);
    pump();
    usertest::mousePress(three.hWnd(), QPoint(5, 5));
    usertest::mouseRelease(three.hWnd(), QPoint(5, 5));
    pump();
    EXPECT_EQ(downs, std::vector<int>{3});

    EXPECT_THROW(win::forms::Load(picEdit, 3), Error);
    // EXPECT_THROW swallows the exception, but Err still holds its number afterwards.
    EXPECT_EQ(Err.Number, vbErrAlreadyLoaded);
    // The handle is saved first, since the reference three must not be used once its element is
    // unloaded.
    win::HWND window = three.hWnd();
    win::forms::Unload(picEdit, 3);
    pump();
    EXPECT_FALSE(picEdit.Exists(3));
    EXPECT_FALSE(win::IsWindow(window));
    EXPECT_EQ(f.FindControl("picEdit", 3), nullptr);
    EXPECT_THROW(picEdit(3), Error);
    EXPECT_EQ(Err.Number, vbErrNoSuchElement);
    // Elements of the form's definition stay.
    EXPECT_THROW(win::forms::Unload(picEdit, 0), Error);
    EXPECT_EQ(Err.Number, vbErrDesignTimeControl);
}

TEST_F(ControlArrays, UnloadInsideOwnHandlerIsSafe) {
    Form f("frmMain");
    f.Show();
    auto& cmd = f.AddArray<CommandButton>("cmdTab");
    cmd.Add(0);
    win::forms::Load(cmd, 1);
    cmd(1).SetVisible(true);
    // The handler removes the element whose Click is still running, so the button and this lambda
    // have to last until the call returns.
    cmd(1).Click = [&](int index) { win::forms::Unload(cmd, index); };
    pump();
    usertest::click(cmd(1).hWnd(), centre(cmd(1).hWnd()));
    pump();
    EXPECT_EQ(cmd.Indexes(), std::vector<int>{0});
}

}  // namespace
}  // namespace formstest
