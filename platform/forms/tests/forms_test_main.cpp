// The main of the forms tests: one Qt application object on Qt's offscreen
// platform at 15 twips per pixel (unless the environment says otherwise).
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QV_TWIPS_PER_PIXEL", "15", 0);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
