// The pictures of the tool bar's image list and of the status bar's state
// panels, drawn from their text pixel grids (resources/toolbar,
// resources/panels): one character a pixel, "." the button face.
#include <forms/picture.h>

#include <QImage>
#include <algorithm>
#include <cstddef>
#include <string_view>

#include "frmImaging.h"

namespace qvimage {

extern const char* const kToolbarGrids[];
extern const std::size_t kToolbarGridsCount;
extern const char* const kPanelGrids[];

namespace {

QRgb colourOf(char c) {
    switch (c) {
        case 'k':
            return qRgb(0, 0, 0);
        case 'w':
            return qRgb(255, 255, 255);
        case 'd':
            return qRgb(128, 128, 128);
        case 'r':
            return qRgb(192, 0, 0);
        case 'g':
            return qRgb(0, 128, 0);
        case 'b':
            return qRgb(0, 0, 160);
        case 'y':
            return qRgb(240, 200, 64);
        default:
            return qRgb(192, 192, 192);
    }
}

win::forms::Picture pictureOfGrid(std::string_view grid) {
    int width = 0, height = 0, x = 0;
    for (char c : grid) {
        if (c == '\n') {
            width = std::max(width, x);
            ++height;
            x = 0;
        } else {
            ++x;
        }
    }
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colourOf('.'));
    int row = 0;
    x = 0;
    for (char c : grid) {
        if (c == '\n') {
            ++row;
            x = 0;
            continue;
        }
        image.setPixel(x++, row, colourOf(c));
    }
    return win::forms::Picture(image);
}

}  // namespace

int ToolbarImageCount() {
    return static_cast<int>(kToolbarGridsCount);
}

win::forms::Picture ToolbarImage(int index) {
    return pictureOfGrid(kToolbarGrids[index - 1]);
}

win::forms::Picture PanelImage(int index) {
    return pictureOfGrid(kPanelGrids[index - 1]);
}

}  // namespace qvimage
