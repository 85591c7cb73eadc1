#pragma once

// The write check: every place in the tree's sources that writes, creates, renames, copies or
// removes a file or folder (`fs::remove`, `remove_all`, `rename`, `copy_file`,
// `create_directories`, `QFile::remove` and `rename`, `QDir::mkpath` and `removeRecursively`,
// `QSaveFile`, `std::ofstream`, `fopen`, `open` with `O_CREAT`, the utils writers, ...) outside the
// gate, through which every write at a path a project names goes (Plm::PathGate). A file that
// writes the editor's own files (its settings, its log, the temporary folder) is allowed by name,
// with the reason.
#include "source_scan.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace DirectWrites {

using Finding = SourceScan::Finding;
using Allowed = SourceScan::Allowed;

// The allowed places of the tree: the gate, the writers it calls and the files that write the
// editor's own files. Tests, test kits, benchmarks and fuzz targets are allowed wherever they are.
const std::vector<Allowed>& allowedPlaces();

// The writes in a source's text (comments and string contents not counted).
std::vector<Finding> checkText(const std::filesystem::path& file, std::string_view text);
// Every source under the tree's folders (libs, runtime, editor, updater, gpu33) that is not in an
// allowed place.
std::vector<Finding> checkTree(const std::filesystem::path& root);

using SourceScan::format;

} // namespace DirectWrites
