#pragma once

// The direct-open check: every place in the tree's sources that opens a file by its name
// (`QPixmap(path)`, `QImage(path)`, a `QImageReader`, a `QFile`, `std::ifstream`, `fopen`) outside
// the file readers, which open only regular files within a bound. A file that must open its own
// files (the editor's settings, its update cache) is allowed by name, with the reason.
#include "source_scan/source_scan.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace DirectOpens {

using SourceScan::Allowed;
using SourceScan::Finding;

// The allowed places of the tree: the readers themselves and the files that open the editor's own
// files. Tests, test kits, benchmarks and fuzz targets are allowed wherever they are.
const std::vector<Allowed>& allowedPlaces();

// The direct opens in a source's text (comments and string contents not counted).
std::vector<Finding> checkText(const std::filesystem::path& file, std::string_view text);

// The check over every source under the tree's folders (libs, runtime, editor, updater, gpu33,
// tools) that does not test, measure or fuzz the code, but for the allowed places.
const SourceScan::Check& check();

using SourceScan::format;

} // namespace DirectOpens
