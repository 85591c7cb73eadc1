#pragma once

// The write check: every place in the tree's sources that writes, creates, renames, copies or
// removes a file or folder, or changes its times, permissions or extended attributes
// (`fs::remove`, `remove_all`, `rename`, `copy_file`, `create_directories`, `last_write_time`,
// `QFile::remove` and `rename`, `QDir::mkpath` and `removeRecursively`, `QSaveFile`,
// `std::ofstream` and `wofstream`, `fopen`, `open` with `O_CREAT`, `truncate64`, `mkostemp`,
// `setxattr`, `chmod`, a raw `syscall`, spdlog's file loggers, Boost's `write_json` and
// `save_string_file`, libarchive's disk writer, `QLocalServer::removeServer`, a
// `QFileSystemModel`'s edits, the utils writers, a claim's lock file, ...) outside the gate,
// through which every write at a path a project names goes (Plm::PathGate). The calls are read as
// the source spells them: through its namespace aliases and using-declarations; found by
// argument-dependent lookup; the C library's names wherever its header comes from, unless the
// source or a header of the tree it includes declares a function of that name; a writer taken by
// address; on variables of files (of QFile's classes and those derived from them, or handed out
// by a helper), folders and pictures, those of the headers it includes counted; on the folders Qt
// hands out (`QDir::home()`, `QFileInfo(p).dir()`); with modes and flags held in variables, given
// by a helper, a template parameter or a number; in its macros. The functions that write the
// editor's own files (its settings, its log, the temporary folder) and those of the test kits that
// write the tests' fixtures are allowed by their whole names, each with its reason and the callers
// it allows. What the tests drive, the write fence watches as it runs (utils/testing/write_fence).
#include "source_scan/source_scan.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace DirectWrites {

using SourceScan::Allowed;
using SourceScan::Finding;
using SourceScan::Source;

// A place the check allows, and who may call it: the callers it names ("file:::Name", a function
// or a scope named whole; "file", anything in it), each call or use of it elsewhere being a
// finding; or, when it names none, why any may (it judges its paths itself, takes none, is a test
// kit's, an entry point).
struct Allowance {
    Allowed allowed;
    std::vector<std::string_view> callers;
    std::string_view anyCaller = {};
};

// The allowances of the tree: the gate, the writers it calls, those that write the editor's own
// files, the updater's, and the test kits' writers of fixtures, each named whole.
const std::vector<Allowance>& allowances();
// Their places.
const std::vector<Allowed>& allowedPlaces();

// The calls and uses of the allowed functions and classes that name callers, from places they do
// not name: in the allowance's own file and the sources that include its header.
std::vector<Finding> callsFromUnnamedCallers(const std::vector<Source>& sources);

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
