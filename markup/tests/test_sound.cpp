// The Sound: placement with real mouse events and a scripted file dialog,
// the "MCI Error" box, playback on the null device timed by the virtual
// clock (the playing icon, a second activation refused, only the waves
// repainted), the icon's fixed pixel size, and deletion or destruction
// while a sound plays.
#include <gtest/gtest.h>
#include <qvtest/scripted_ui.h>
#include <win/mci.h>
#include <win/paint.h>
#include <win/timer.h>
#include <win/update.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/handle.h"
#include "engine/next.h"
#include "engine/record.h"
#include "engine/store.h"
#include "engine/view.h"
#include "mkp_drag.h"
#include "mkp_test.h"
#include "objects/types.h"

using namespace mkp;
using namespace win;

namespace {

// A PCM WAV file of `ms` milliseconds of silence (8 kHz, 8 bits, mono).
std::string writeWav(const std::string& name, int ms) {
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    // At 8000 one-byte samples a second, a millisecond takes 8 bytes, so 500 ms give 4000.
    const uint32_t samples = uint32_t(8 * ms);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // These write the value in the byte order of the machine, which suits WAV on a little-endian
    // one.
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size counts what follows it: 4 bytes for WAVE, 24 for the format chunk, 8 for the
    // data header, then the samples.
    u32(36 + samples);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(8000);
    u16(1);
    u16(8);
    std::fwrite("data", 1, 4, f);
    u32(samples);
    // Samples of 8 bits are unsigned, so silence is the midpoint 0x80 and not zero.
    for (uint32_t i = 0; i < samples; ++i) std::fputc(0x80, f);
    std::fclose(f);
    return path;
}

// Sounds play on a null device and end when the virtual clock passes their length, so no test
// needs audio hardware or real waiting. The host notes the area of each repaint for the tests to
// check.
class SoundTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetNullSoundDevice(TRUE);
        UseVirtualTimerClock(1000);
        ASSERT_EQ(MKP_view_physical_size_set(a.block(), 1000, 1000), MKP_SUCCESS);
        host.paintAnnotation(a);
        host.react([this](UINT message, WPARAM, LPARAM, LRESULT*) {
            if (message == WM_PAINT) {
                RECT r{};
                // The rectangle has to be read before the paint is handled, because BeginPaint
                // empties the update region. FALSE avoids an erase as a side effect.
                if (GetUpdateRect(host, &r, FALSE)) updates.push_back(r);
            }
            // The message is only observed here; the host still has to paint.
            return false;
        });
    }
    void TearDown() override { mkptest::releaseButtons(host); }
    // The path is set after the creation, so no file dialog is involved. Creation returns an id or
    // a negative error in the same value, hence the check before the cast.
    uint32_t make(int x, int y, const std::string& path) {
        MKP_indirect_position p{};
        p.size = sizeof p;
        p.code = MKP_OBJECT_SOUND;
        p.x = x;
        p.y = y;
        const MKP_error_code id = MKP_object_create_indirect(a, &p);
        EXPECT_GE(id, 0);
        EXPECT_EQ(MKP_object_text_set(a, host, uint32_t(id), path.c_str()), MKP_SUCCESS);
        return uint32_t(id);
    }
    RECT deviceBounds(uint32_t id) {
        RECT b{};
        EXPECT_EQ(MKP_store_bounds_get(a.block(), id, &b), MKP_SUCCESS);
        const POINT p = MKP_view_to_device(a.block(), {b.left, b.top});
        const POINT q = MKP_view_to_device(a.block(), {b.right, b.bottom});
        return {p.x, p.y, q.x, q.y};
    }
    // Lets the clock pass and the messages it brings be handled.
    static void wait(int ms) {
        // Advancing the clock only makes timers due; the pump then delivers their messages.
        AdvanceVirtualTimerClock(uint64_t(ms));
        mkptest::Host::pump();
    }

    qvtest::ScriptedUi ui;
    mkptest::Owned a;
    mkptest::Host host{300, 200};
    // Tests clear this just before the span they watch, since setting up also causes paints.
    std::vector<RECT> updates;
};

TEST_F(SoundTest, PlacingAndCancellingTheFileDialogKeepsTheNextText) {
    ASSERT_EQ(MKP_next_text_set(a.block(), "sounds/next.wav"), MKP_SUCCESS);
    FileDialogAnswer cancel;
    cancel.cancel = true;
    // The answer is queued before the drag, because the dialog opens and closes inside the create
    // call.
    ui.answerFileDialog(cancel);
    const QPoint press(100, 80);
    const MKP_error_code id =
        mkptest::drag(host, press, {[&] { usertest::mouseRelease(host, press); }},
                      [&](POINT* p) { return MKP_object_create(a, host, MKP_OBJECT_SOUND, p); });
    ASSERT_GE(id, 0);
    ASSERT_EQ(ui.fileDialogs().size(), 1u);
    EXPECT_EQ(ui.fileDialogs()[0].title, "Select Sound File");
    // The dialog offers the bare file name, while the object keeps the whole path when the dialog
    // is cancelled.
    EXPECT_EQ(ui.fileDialogs()[0].initialName, "next.wav");
    ASSERT_FALSE(ui.fileDialogs()[0].filters.empty());
    EXPECT_EQ(ui.fileDialogs()[0].filters[0].second, "*.wav");
    const char* path = nullptr;
    ASSERT_EQ(MKP_object_text_get(a, uint32_t(id), &path), MKP_SUCCESS);
    EXPECT_STREQ(path, "sounds/next.wav");
    const RECT b = deviceBounds(uint32_t(id));
    // The icon is 32 pixels wide and high, so its corner lies 16 before the press: 100 - 16 = 84
    // and 80 - 16 = 64.
    EXPECT_NEAR(b.left, 84, 1);  // centred on the press point
    EXPECT_NEAR(b.top, 64, 1);
}

TEST_F(SoundTest, APathThatNamesNoWaveFileShowsTheMciErrorBox) {
    const std::string text =
        (std::filesystem::temp_directory_path() / "mkp_not_a_wave.txt").string();
    std::FILE* f = std::fopen(text.c_str(), "wb");
    std::fputs("not a sound", f);
    std::fclose(f);
    const std::string cases[] = {"", "/nonexistent/none.wav", text};
    for (const std::string& path : cases) {
        const uint32_t id = make(40, 40, path);
        // The box is modal, so the key that closes it must be queued before the activation.
        ui.pressEnter();
        EXPECT_EQ(MKP_object_activate(a, host, id), MKP_ERR_ACTIVATION_FAILED) << path;
        ASSERT_FALSE(ui.boxes().empty());
        const auto& box = ui.boxes().back().request;
        EXPECT_EQ(box.caption, "MCI Error");
        EXPECT_EQ(box.style, 0x2030u);
        char expected[256] = {};
        // An empty path and a missing file count as not found; a file that exists but holds no
        // wave data is invalid. The expected text comes from MCI itself, so the test does not
        // depend on the wording.
        const MCIERROR error = path == text ? MCIERR_INVALID_FILE : MCIERR_FILE_NOT_FOUND;
        mciGetErrorStringA(error, expected, sizeof expected);
        EXPECT_EQ(box.text, expected) << path;
    }
    // One beep for each of the three failed activations.
    EXPECT_EQ(ui.beeps().size(), 3u);
}

TEST_F(SoundTest, PlaysUntilTheNotificationAndRepaintsOnlyTheWaves) {
    const uint32_t id = make(60, 40, writeWav("mkp_sound_500.wav", 500));
    // Gets the idle icon painted before its pixels are taken as the reference.
    mkptest::Host::pump();
    const RECT b = deviceBounds(id);
    const mkptest::Pixels idle = mkptest::windowPixels(host);
    updates.clear();
    ASSERT_EQ(MKP_object_activate(a, host, id), MKP_SUCCESS);
    EXPECT_EQ(MKP_object_activate(a, host, id), MKP_ERR_ACTIVATION_FAILED);  // not queued
    // Read without a pump, so the playing icon must already have been drawn by the activation
    // itself.
    const mkptest::Pixels playing = mkptest::windowPixels(host);
    // The left 21 columns stay the same and only the 11 to their right change, 32 in all.
    EXPECT_EQ(playing.part(b.left, b.top, 21, 32), idle.part(b.left, b.top, 21, 32));
    EXPECT_NE(playing.part(b.left + 21, b.top, 11, 32), idle.part(b.left + 21, b.top, 11, 32));
    wait(400);
    // After 400 of 500 ms the sound still plays, and no WM_PAINT has come.
    EXPECT_TRUE(updates.empty());
    EXPECT_EQ(mkptest::windowPixels(host), playing);
    wait(200);
    // At 600 ms the end has been notified. It brings a single repaint, limited to the columns of
    // the waves.
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].left, b.left + 21);
    EXPECT_EQ(updates[0].right, b.left + 32);
    EXPECT_EQ(mkptest::windowPixels(host), idle);
    // Idle again: another activation plays.
    EXPECT_EQ(MKP_object_activate(a, host, id), MKP_SUCCESS);
    // Lets the second playback finish before the fixture is torn down.
    wait(600);
}

TEST_F(SoundTest, TheIconKeepsItsPixelSizeAtEveryZoomAndResizeChangesNothing) {
    const uint32_t id = make(60, 40, "");
    // The box in logical units has to follow the zoom for the icon to stay at 32 pixels; the
    // tolerance allows for rounding.
    for (int zoom : {1000, 2000, 500}) {
        ASSERT_EQ(MKP_view_virtual_size_set(a.block(), zoom, zoom), MKP_SUCCESS);
        const RECT b = deviceBounds(id);
        EXPECT_NEAR(b.right - b.left, 32, 2) << zoom;
        EXPECT_NEAR(b.bottom - b.top, 32, 2) << zoom;
        RECT logical{};
        ASSERT_EQ(MKP_store_bounds_get(a.block(), id, &logical), MKP_SUCCESS);
        // A point near the bottom right corner of the icon, which is hit only if hit testing uses
        // the box for the current zoom.
        const POINT inside = MKP_view_to_logical(a.block(), {b.left + 30, b.top + 30});
        EXPECT_EQ(MKP_store_hit_test(a.block(), inside), MKP_error_code(id)) << zoom;
    }
    RECT before{};
    ASSERT_EQ(MKP_store_bounds_get(a.block(), id, &before), MKP_SUCCESS);
    const RECT bigger{before.left - 500, before.top - 500, before.right + 900, before.bottom + 900};
    // The call reports success although the sound keeps its bounds.
    ASSERT_EQ(MKP_store_resize(a.block(), id, &bigger), MKP_SUCCESS);
    RECT after{};
    ASSERT_EQ(MKP_store_bounds_get(a.block(), id, &after), MKP_SUCCESS);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.right, before.right);
}

TEST_F(SoundTest, DeletingTheObjectOrDestroyingTheAnnotationWhileItPlaysIsClean) {
    const uint32_t id = make(60, 40, writeWav("mkp_sound_300.wav", 300));
    ASSERT_EQ(MKP_object_activate(a, host, id), MKP_SUCCESS);
    ASSERT_EQ(MKP_store_delete(a.block(), id), MKP_SUCCESS);
    mkptest::Host::pump();
    // The deletion repaints the icon's place, and that paint must not be counted below.
    updates.clear();
    // Passes the 300 ms at which the sound would have ended; a late notification would show up as
    // a repaint.
    wait(400);
    EXPECT_TRUE(updates.empty());

    const uint32_t again = make(60, 40, writeWav("mkp_sound_300.wav", 300));
    ASSERT_EQ(MKP_object_activate(a, host, again), MKP_SUCCESS);
    ASSERT_EQ(::MKP_annotation_destroy(a.handle), MKP_SUCCESS);
    // The annotation is already destroyed, so its owner must not keep a handle to destroy again.
    a.handle = 0;
    mkptest::Host::pump();
    updates.clear();
    wait(400);
    EXPECT_TRUE(updates.empty());
    // The slot is free: a sound of another annotation plays.
    mkptest::Owned b;
    MKP_indirect_position p{};
    p.size = sizeof p;
    p.code = MKP_OBJECT_SOUND;
    const MKP_error_code other = MKP_object_create_indirect(b, &p);
    ASSERT_GE(other, 0);
    const std::string wav = writeWav("mkp_sound_300.wav", 300);
    ASSERT_EQ(MKP_object_text_set(b, host, uint32_t(other), wav.c_str()), MKP_SUCCESS);
    EXPECT_EQ(MKP_object_activate(b, host, uint32_t(other)), MKP_SUCCESS);
    // Plays the sound to its end, so it does not run on into the next test.
    wait(400);
}

}  // namespace
