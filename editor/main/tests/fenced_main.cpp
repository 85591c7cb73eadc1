// The main of the program's tests: they run behind the write fence, so that a test fails on any
// change to the file system outside the folders it allows (utils/testing/write_fence): the
// temporary folder (the tests' projects and settings, the homes they give the editor), the test's
// own caches and settings (Qt's, those its file dialogs keep, and the shader caches), the
// screenshots' folder, and the random user's journals beside the working folder, where they
// outlive a crash, with the saved effects kept beside them. The home itself stays outside.
#include "utils/testing/test_home.h"
#include "utils/testing/write_fence/fenced_tests.h"

#include <filesystem>

int main(int argc, char** argv)
{
    const utils::testing::TestHome home;
    const std::filesystem::path workingFolder = std::filesystem::current_path();
    return WriteFence::runFencedTests(argc, argv,
                                      {CORVANE_SCREENSHOT_DIR, workingFolder / "random_user.*.journal",
                                       workingFolder / "random_user.*.journal.effects"});
}
