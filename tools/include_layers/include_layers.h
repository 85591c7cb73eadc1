#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace Layers {

// One include that breaks a rule of the layering, or a file that sits in no layer.
struct Finding {
    std::string file; // relative to the tree's root, '/'-separated
    int line = 0;     // 0 when the finding is about the file itself
    std::string include;
    std::string reason;
};

// The names under which Qt Widgets headers are included ("QWidget", "QtWidgets/QLabel", ...).
struct QtWidgetsNames {
    std::set<std::string> headers;

    // Every file of the given include folders (QtWidgets, QtOpenGLWidgets), by bare name.
    static QtWidgetsNames fromFolders(const std::vector<std::filesystem::path>& folders);
    bool contains(const std::string& include) const;
};

// Reads every C++ source and header under the layer folders of the tree (libs/, runtime/, editor/,
// updater/, gpu33/) and returns the includes that point up the layers, Qt where none is allowed,
// Qt Widgets in the model, relative "../" includes, test code included by library code, and files
// that sit in no layer, and settings of outside libraries (`#define QT_...`, `BOOST_`, `GLM_`, `GTEST_`,
// `GMOCK_`, `_GLIBCXX_`) that a source would give after their precompiled headers, and the
// using-directives of a test source laid out as chapters that stand outside every subject's namespace.
// Findings are sorted by file and line.
std::vector<Finding> checkTree(const std::filesystem::path& root, const QtWidgetsNames& widgets);

std::string format(const Finding& finding);

// The layers as text, top first: each layer's folder and the layers it includes directly (not
// those it reaches through them), and what its tests include besides.
std::string layerGraph();

// The editor's areas by rank, as a Markdown table.
std::string editorAreaTable();

} // namespace Layers
