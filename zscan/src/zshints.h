// The scanner hints file "zscan32.dat" beside the module: per source model,
// a section of "key=value" lines that tell the TWAIN back end how to treat
// the source.
//
// A section is found by its header "[" text "]" whose text is the source's
// section name or its beginning ("[]" matches every source). Its hint lines
// follow up to "<END>" (a further header does not end them); lines starting
// with ";" or "[", lines without "=" and blank lines are skipped, and so are
// lines of more than 79 characters. Lines end with a carriage return (its
// line feed is skipped) or a line feed alone; leading blanks are dropped.
#ifndef ZSCAN_SRC_ZSHINTS_H
#define ZSCAN_SRC_ZSHINTS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Bytes of a hints file, one at a time, with one byte of push-back.
class CHintsReader {
  public:
    virtual ~CHintsReader() = default;
    // The next byte (0-255), or EOF at the end, again and again.
    int Next() {
        if (back_ != kNone) {
            int c = back_;
            back_ = kNone;
            return c;
        }
        return Read();
    }
    void Back(int c) { back_ = c; }

  protected:
    virtual int Read() = 0;

  private:
    static constexpr int kNone = -2;
    int back_ = kNone;
};

class CMemoryHintsReader : public CHintsReader {
  public:
    CMemoryHintsReader(const void* data, size_t size)
        : data_(static_cast<const uint8_t*>(data)), size_(size) {}

  protected:
    int Read() override { return pos_ < size_ ? data_[pos_++] : EOF; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

class CScanHints {
  public:
    static constexpr size_t kMaxLine = 79;

    // Reads the hints of the section from the file at path; a file that
    // cannot be opened gives no hints.
    void Read(const char* sectionName, const char* path);
    // Reads the hints of the section from the bytes of a hints file.
    void Parse(const char* sectionName, CHintsReader& reader);

    // Whether the section was found (its list may be empty).
    bool Present() const { return present_; }
    const std::vector<std::string>& Lines() const { return lines_; }
    // The value of the first line that begins with the key (letter case
    // ignored): what follows the first "=" at or after the key's length,
    // blanks after the "=" skipped. "" without hints or such a line.
    std::string Lookup(const char* key) const;

  private:
    bool present_ = false;
    std::vector<std::string> lines_;
};

#endif
