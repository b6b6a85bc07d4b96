// A recording stand-in for a program that the code under test starts by
// name: while the object lives, a folder holding an executable of that name
// comes first on PATH. Each start of the stub records its arguments.
//
//   qvtest::StubOnPath composer("xdg-email");
//   ... code that starts "xdg-email" ...
//   ASSERT_TRUE(composer.waitForCalls(1));
//   EXPECT_EQ(composer.calls()[0], (std::vector<std::string>{"--attach", path}));
//   composer.hide();   // now no "xdg-email" is found on PATH at all
//
// The destructor puts PATH back and removes the folder.
#ifndef QVTEST_STUB_ON_PATH_H
#define QVTEST_STUB_ON_PATH_H

#include <string>
#include <vector>

namespace qvtest {

class StubOnPath {
  public:
    // exitCode is what each start of the stub exits with.
    explicit StubOnPath(const std::string& program, int exitCode = 0);
    ~StubOnPath();
    StubOnPath(const StubOnPath&) = delete;
    StubOnPath& operator=(const StubOnPath&) = delete;

    // The folder put on PATH and the stub's full path.
    const std::string& folder() const { return folder_; }
    const std::string& program() const { return program_; }
    // The argument vectors of the finished starts, in the order they began
    // (argv[0] left out).
    std::vector<std::vector<std::string>> calls() const;
    // Waits until at least count starts have finished, at most about
    // timeoutMs milliseconds; whether they have. The stub runs in a process
    // of its own, so this is the one wait on real time.
    bool waitForCalls(size_t count, int timeoutMs = 5000) const;
    // Removes the stub and leaves PATH with only its (now empty) folder, so
    // the program is found nowhere.
    void hide();

  private:
    std::string folder_;
    std::string program_;
    std::string records_;
    std::string oldPath_;
    bool hadPath_ = false;
};

}  // namespace qvtest

#endif
