#pragma once

// The write check: every place in the tree's sources that writes, creates, renames, copies or
// removes a file or folder, or changes its times or permissions (`fs::remove`, `remove_all`,
// `rename`, `copy_file`, `create_directories`, `last_write_time`, `QFile::remove` and `rename`,
// `QDir::mkpath` and `removeRecursively`, `QSaveFile`, `std::ofstream`, `fopen`, `open` with
// `O_CREAT`, `chmod`, the utils writers, a claim's lock file, ...) outside the gate, through which
// every write at a path a project names goes (Plm::PathGate). The calls are read as the source
// spells them: through its namespace aliases and using-declarations; the C library's names
// wherever its header comes from, unless the source or a header of the tree it includes declares
// a function of that name; a writer taken by address; on variables of files, folders and pictures,
// those of the headers it includes counted; on the folders Qt hands out (`QDir::home()`,
// `QFileInfo(p).dir()`); with modes held in variables, given by a helper, a template parameter or
// a number; in its macros. The functions that write the editor's own files (its settings, its log,
// the temporary folder) and those of the test kits that write the tests' fixtures are allowed by
// name, each with its reason.
#include "source_scan/source_scan.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace DirectWrites {

using SourceScan::Allowed;
using SourceScan::Finding;
using SourceScan::Source;

// The allowed places of the tree: the gate, the writers it calls, those that write the editor's
// own files, the updater's, and the test kits' writers of fixtures.
const std::vector<Allowed>& allowedPlaces();

// The writes in a source (comments and string contents not counted); what the headers declare
// (variables, aliases, functions of the C library's names) counts as the source's own.
std::vector<Finding> checkSource(const Source& source, const std::vector<const Source*>& headers = {});
// checkSource of a text alone.
std::vector<Finding> checkText(const std::filesystem::path& file, std::string_view text);
// The writes in every source, each read with the headers of the sources it includes.
std::vector<Finding> checkSources(const std::vector<Source>& sources);

// The check over every source under the tree's folders (libs, runtime, editor, updater, gpu33,
// tools), tests, test kits, benchmarks and fuzz targets included, but for the allowed places.
const SourceScan::Check& check();

using SourceScan::format;

} // namespace DirectWrites
