#include "utils/testing/write_fence/fenced_tests.h"

#include "utils/testing/write_fence/write_fence.h"

#include <cstdio>
#include <exception>
#include <string>

namespace WriteFence {

void BreachListener::OnTestStart(const ::testing::TestInfo&)
{
    tellBetween("before this test");
}

void BreachListener::OnTestEnd(const ::testing::TestInfo&)
{
    // The end events reach the listeners last added first: the failure is in before the result
    // is printed.
    for (const Breach& breach : takeBreaches()) {
        ADD_FAILURE() << describe(breach);
    }
}

void BreachListener::OnTestProgramEnd(const ::testing::UnitTest&)
{
    tellBetween("after the last test");
}

void BreachListener::tellBetween(const char* when)
{
    for (const Breach& breach : takeBreaches()) {
        between_ = true;
        std::fprintf(stderr, "%s (%s, outside any test)\n", describe(breach).c_str(), when);
    }
}

int runFencedTests(int argc, char** argv, const std::vector<std::filesystem::path>& allowed)
{
    try {
        install(allowed);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "write fence: %s\n", error.what());
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    auto* listener = new BreachListener;
    ::testing::UnitTest::GetInstance()->listeners().Append(listener);
    const int result = RUN_ALL_TESTS();
    return result != 0 || listener->breachedBetweenTests() ? 1 : 0;
}

} // namespace WriteFence
