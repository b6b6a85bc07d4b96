// Small helpers of the registry tests.
#ifndef REGISTRY_TESTS_REGISTRY_TEST_H
#define REGISTRY_TESTS_REGISTRY_TEST_H

#include <gtest/gtest.h>
#include <win/registry.h>
#include <win/system.h>

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

namespace regtest {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A key created (or opened) with every right; fails the test when it cannot be.
inline win::HKEY createKey(win::HKEY parent, const char* path) {
    win::HKEY h;
    EXPECT_EQ(win::RegCreateKeyExA(parent, path, 0, nullptr, win::REG_OPTION_NON_VOLATILE,
                                   win::KEY_ALL_ACCESS, nullptr, &h, nullptr),
              win::ERROR_SUCCESS)
        << path;
    return h;
}

// Sets bytes as a value of a type.
inline win::LONG setBytes(win::HKEY key, const char* name, win::DWORD type,
                          const std::string& bytes) {
    return win::RegSetValueExA(key, name, 0, type, reinterpret_cast<const win::BYTE*>(bytes.data()),
                               static_cast<win::DWORD>(bytes.size()));
}

// The data of a value as bytes ("<missing>" when it cannot be read).
inline std::string queryBytes(win::HKEY key, const char* name, win::DWORD* type = nullptr) {
    win::DWORD size = 0;
    if (win::RegQueryValueExA(key, name, nullptr, type, nullptr, &size) != win::ERROR_SUCCESS) {
        return "<missing>";
    }
    std::string data(size, '\0');
    if (win::RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<win::BYTE*>(data.data()),
                              &size) != win::ERROR_SUCCESS) {
        return "<missing>";
    }
    data.resize(size);
    return data;
}

// Collects the debugger output while it lives.
class DebugOutput {
  public:
    DebugOutput() { win::SetDebugOutputSink(&DebugOutput::add, this); }
    ~DebugOutput() { win::SetDebugOutputSink(nullptr, nullptr); }
    const std::string& text() const { return text_; }

  private:
    static void add(void* self, const char* text) {
        static_cast<DebugOutput*>(self)->text_ += text;
    }
    std::string text_;
};

}  // namespace regtest

#endif
