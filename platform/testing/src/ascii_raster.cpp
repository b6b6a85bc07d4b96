/*
 * Lets a test write an expected image as rows of characters and compare it with real pixel values.
 * The constructor checks the rows against the legend and keeps the first fault as a message;
 * matches() reports that message instead of comparing. Pixels run row by row from the top, one
 * value per character with no padding. The same legend turns actual pixels back into text, so a
 * mismatch can be read as two pictures and a map of differences.
 */
#include <qvtest/ascii_raster.h>

#include <utility>

namespace qvtest {

namespace {

// The first entry wins when a symbol is listed twice. The pointer leads into the legend itself, so
// it lasts only as long as that vector is unchanged.
const Legend* symbolOf(const std::vector<Legend>& legend, char c) {
    for (const Legend& l : legend)
        if (l.symbol == c) return &l;
    return nullptr;
}

char charOf(const std::vector<Legend>& legend, uint32_t colour) {
    for (const Legend& l : legend)
        if (l.colour == colour) return l.symbol;
    return '?';
}

}  // namespace

AsciiRaster::AsciiRaster(std::vector<std::string> rows, std::vector<Legend> legend)
    : rows_(std::move(rows)), legend_(std::move(legend)) {
    width_ = rows_.empty() ? 0 : int(rows_[0].size());
    // Stops after the first faulty row, and the symbol check below is skipped once an error is
    // set, so a later fault never replaces the first. Rows ".." and "." give "row 1 is 1 pixels
    // wide, not 2".
    for (size_t y = 0; y < rows_.size() && error_.empty(); ++y) {
        if (int(rows_[y].size()) != width_) {
            error_ = "row " + std::to_string(y) + " is " + std::to_string(rows_[y].size()) +
                     " pixels wide, not " + std::to_string(width_);
        }
        for (char c : rows_[y]) {
            if (error_.empty() && symbolOf(legend_, c) == nullptr)
                error_ = std::string("no colour for '") + c + "'";
        }
    }
}

std::vector<uint32_t> AsciiRaster::pixels() const {
    std::vector<uint32_t> out;
    out.reserve(size_t(width_) * rows_.size());
    for (const std::string& row : rows_) {
        for (char c : row) {
            const Legend* l = symbolOf(legend_, c);
            // An unknown symbol becomes 0 rather than being skipped, so the later pixels keep
            // their places.
            out.push_back(l != nullptr ? l->colour : 0);
        }
    }
    return out;
}

std::string AsciiRaster::text() const {
    std::string s;
    for (const std::string& row : rows_) s += row + '\n';
    return s;
}

std::string AsciiRaster::textOf(const std::vector<uint32_t>& pixels, int width) const {
    return rasterText(pixels, width, legend_);
}

::testing::AssertionResult AsciiRaster::matches(const std::vector<uint32_t>& pixels,
                                                int width) const {
    if (!valid()) return ::testing::AssertionFailure() << "bad expected raster: " << error_;
    // Past this check both vectors have the same length, which the index loop below relies on.
    if (width != width_ || pixels.size() != size_t(width_) * rows_.size()) {
        return ::testing::AssertionFailure()
               << "size " << width << " x " << (width > 0 ? pixels.size() / size_t(width) : 0)
               << ", expected " << width_ << " x " << rows_.size();
    }
    const std::vector<uint32_t> want = this->pixels();
    if (want == pixels) return ::testing::AssertionSuccess();
    std::string marks;
    for (size_t i = 0; i < want.size(); ++i) {
        // A raster of width 0 has no pixels and has already matched above, so the modulo never
        // divides by zero.
        marks += want[i] == pixels[i] ? '.' : 'X';
        if ((i + 1) % size_t(width_) == 0) marks += '\n';
    }
    return ::testing::AssertionFailure() << "expected:\n"
                                         << text() << "actual:\n"
                                         << textOf(pixels, width) << "differences:\n"
                                         << marks;
}

std::vector<uint32_t> rasterPixels(const std::vector<std::string>& rows,
                                   const std::vector<Legend>& legend) {
    AsciiRaster r(rows, legend);
    EXPECT_TRUE(r.valid()) << r.error();
    return r.pixels();
}

std::string rasterText(const std::vector<uint32_t>& pixels, int width,
                       const std::vector<Legend>& legend) {
    std::string s;
    for (size_t i = 0; i < pixels.size(); ++i) {
        s += charOf(legend, pixels[i]);
        // With a width of 0 or less the text stays on one line.
        if (width > 0 && (i + 1) % size_t(width) == 0) s += '\n';
    }
    return s;
}

}  // namespace qvtest
