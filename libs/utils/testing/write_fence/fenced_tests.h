#pragma once

// The tests of a program behind the write fence: each test fails with the writes outside the fence
// made while it ran, named with their paths and stacks; those made between tests fail the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace WriteFence {

// Fails each test with the breaches made while it ran; tells those made between tests.
class BreachListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo& test) override;
    void OnTestEnd(const ::testing::TestInfo& test) override;
    void OnTestProgramEnd(const ::testing::UnitTest& tests) override;

    // Whether a breach was made outside any test.
    bool breachedBetweenTests() const { return between_; }

private:
    void tellBetween(const char* when);

    bool between_ = false;
};

// The main of a test program behind the fence: puts it up first, allowing the folders given
// besides the fence's own (the temporary folder, those CORVANE_WRITE_FENCE_ALLOW names), and runs
// the tests with the listener. Non-zero when a test failed, a breach fell between tests, or the
// fence could not stand.
int runFencedTests(int argc, char** argv, const std::vector<std::filesystem::path>& allowed = {});

} // namespace WriteFence
