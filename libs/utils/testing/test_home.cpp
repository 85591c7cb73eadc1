#include "utils/testing/test_home.h"

#include <array>
#include <cstdlib>
#include <string>

namespace utils::testing {

namespace {

// The XDG folders and where each sits in a home.
struct Folder {
    const char* variable;
    const char* inHome;
};
constexpr std::array<Folder, 4> Folders{{{"XDG_CACHE_HOME", ".cache"},
                                         {"XDG_CONFIG_HOME", ".config"},
                                         {"XDG_DATA_HOME", ".local/share"},
                                         {"XDG_STATE_HOME", ".local/state"}}};

// The variable that names the home the build gives every test.
constexpr const char* HomeVariable = "CORVANE_TEST_HOME";

void setFolders(const std::filesystem::path& root)
{
    for (const Folder& folder : Folders) {
        const std::filesystem::path path = root / folder.inHome;
        TestFiles::makeFolders(path);
        ::setenv(folder.variable, path.c_str(), 1);
    }
}

} // namespace

TestHome::TestHome()
{
    // Mesa's cache follows XDG_CACHE_HOME unless this names another.
    ::unsetenv("MESA_SHADER_CACHE_DIR");
    const char* home = std::getenv(HomeVariable);
    if (home && home[0] == '/') {
        TestFiles::makeFolders(home);
        ::setenv("HOME", home, 1);
        setFolders(home);
        return;
    }
    own_ = std::make_unique<TestFiles::TempDir>();
    setFolders(own_->path().string());
}

TestHome::~TestHome() = default;

std::vector<std::filesystem::path> TestHome::folders()
{
    std::vector<std::filesystem::path> found;
    for (const Folder& folder : Folders) {
        const char* value = std::getenv(folder.variable);
        if (value && value[0] == '/') {
            found.emplace_back(value);
        }
    }
    return found;
}

} // namespace utils::testing
