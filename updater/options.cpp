/*
 * Turns the command line into Options or the text of a failure. parseOptions walks the arguments,
 * lets parsePid read the process id and strips the folder's trailing slashes; only after the walk
 * does it check that archive and folder are present. A bad process id is therefore reported before
 * a missing option.
 */
#include "options.h"

#include <cctype>
#include <climits>
#include <cstring>

namespace Updater {

const char* const UsageText = "Usage: updater --pid <PID> --archive <zip_path> --install-dir <dir>";
const char* const InvalidPidText = "Invalid PID argument";

namespace {

// Decimal digits after optional leading white space; no sign, nothing after them, and a value that
// is a possible process id. Empty text is 0.
bool parsePid(const char* text, unsigned& pid)
{
    while (std::isspace(static_cast<unsigned char>(*text))) {
        ++text;
    }
    unsigned long long value = 0;
    for (; *text; ++text) {
        if (!std::isdigit(static_cast<unsigned char>(*text))) {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(*text - '0');
        // Checking after each digit keeps the next multiplication from overflowing: 99999999999 is
        // refused at its tenth digit.
        if (value > static_cast<unsigned long long>(INT_MAX)) {
            return false;
        }
    }
    pid = static_cast<unsigned>(value);
    return true;
}

std::string withoutTrailingSeparators(std::string path)
{
    // "/" becomes empty, which parseOptions then treats as a missing folder.
    while (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

} // namespace

std::variant<Options, std::string> parseOptions(int argc, const char* const* argv)
{
    if (argc <= 1) {
        return std::string(UsageText);
    }
    Options options;
    for (int i = 1; i + 1 < argc; ++i) {
        const char* option = argv[i];
        const char* value = argv[i + 1];
        if (std::strcmp(option, "--pid") == 0) {
            if (!parsePid(value, options.pid)) {
                return std::string(InvalidPidText);
            }
        } else if (std::strcmp(option, "--archive") == 0) {
            options.archive = value;
        } else if (std::strcmp(option, "--install-dir") == 0) {
            options.installDir = withoutTrailingSeparators(value);
        } else {
            // Only the unknown argument is skipped; the one after it may still be an option name.
            continue;
        }
        ++i;
    }
    if (options.archive.empty() || options.installDir.empty()) {
        return std::string(UsageText);
    }
    return options;
}

} // namespace Updater
