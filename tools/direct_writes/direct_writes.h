#pragma once

// The write check: every place in the tree's sources that writes, creates, renames, copies or
// removes a file or folder (`fs::remove`, `remove_all`, `rename`, `copy_file`,
// `create_directories`, `QFile::remove` and `rename`, `QDir::mkpath` and `removeRecursively`,
// `QSaveFile`, `std::ofstream`, `fopen`, `open` with `O_CREAT`, the utils writers, ...) outside the
// gate, through which every write at a path a project names goes (Plm::PathGate). The calls are
// read as the source names them: through its namespace aliases and using-declarations, on its
// variables of files, folders and pictures, with modes held in variables, in its macros. The
// functions that write the editor's own files (its settings, its log, the temporary folder) and
// those of the test kits that write the tests' fixtures are allowed by name, each with its reason.
#include "source_scan.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace DirectWrites {

using Finding = SourceScan::Finding;
using AllowedFunction = SourceScan::AllowedFunction;

// The allowed functions of the tree: the gate, the writers it calls, those that write the editor's
// own files, the updater's, and the test kits' writers of fixtures.
const std::vector<AllowedFunction>& allowedFunctions();

// The writes in a source's text (comments and string contents not counted).
std::vector<Finding> checkText(const std::filesystem::path& file, std::string_view text);
// Every source under the tree's folders (libs, runtime, editor, updater, gpu33), tests, test kits,
// benchmarks and fuzz targets included, but for the bodies of the allowed functions.
std::vector<Finding> checkTree(const std::filesystem::path& root);

using SourceScan::format;

} // namespace DirectWrites
