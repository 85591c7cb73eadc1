#pragma once

// The mouse-only check: every class of the tree's sources that acts on a mouse gesture without a
// key path beside it. A gesture is a handler of a press, release or double click
// (`mousePressEvent`, `mouseReleaseEvent`, `mouseDoubleClickEvent`, or an event filter on
// `QEvent::MouseButtonPress` and its kin), a click of an item view (`itemClicked`,
// `doubleClicked`, ...), or a link of a label. A class's key path is what it does with keys:
// a key handler or a shortcut for its presses, the view's activation (Return) or a key handler
// for its views' clicks, links reachable by keyboard or a key handler for its links; links given
// to the mouse alone are always found. A class that needs no key of its own is
// listed by its file and name, with the reason.
#include "source_scan.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace MouseOnly {

using Finding = SourceScan::Finding;

// A class allowed its mouse gestures without a key path of its own, and why.
struct Listed {
    std::string_view file;  // the file that declares the class, relative to the tree root
    std::string_view owner; // the class's name
    std::string_view reason;
};

// The classes of the tree listed with their reasons.
const std::vector<Listed>& listedClasses();

// A source as the check reads it: its path relative to the tree root and its text.
using Source = std::pair<std::filesystem::path, std::string>;

// What one class (or a file's code outside every class) holds: the classes of one folder are one,
// whether their code lies in a header or a source.
struct Owner {
    std::filesystem::path folder; // the folder of a class; the file itself for code outside classes
    std::string name;             // the class's name; empty outside classes
    std::vector<std::filesystem::path> declaredIn; // the files that hold its class body
    std::vector<Finding> gestures;
    bool keyHandler = false; // keys taken in an event handler or filter
    bool shortcut = false;
    bool activation = false; // an item view's activation (Return)
    bool keyboardLinks = false;
};

// The owners of the sources' mouse gestures, in the order their folders and names sort.
std::vector<Owner> ownersOf(const std::vector<Source>& sources);
// The gestures without a key path among the sources, the listed classes left out.
std::vector<Finding> checkSources(const std::vector<Source>& sources);
// checkSources of one source.
std::vector<Finding> checkText(const std::filesystem::path& file, std::string_view text);
// Every source under the tree's folders (libs, runtime, editor, updater, gpu33) but tests, test
// kits, benchmarks and fuzz targets.
std::vector<Finding> checkTree(const std::filesystem::path& root);

using SourceScan::format;

} // namespace MouseOnly
