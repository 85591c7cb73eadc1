#pragma once

#include <string>

namespace Updater {

// The first subdirectory (in name order) that holds a regular file named `program`, or empty text.
// Only one level is searched.
std::string findNestedEditorDirectory(const std::string& directory, const std::string& program);

// Moves every entry of `source` into `destination`; reports each entry that cannot be moved and
// goes on with the next. True when all were moved.
bool moveDirectoryContents(const std::string& source, const std::string& destination);

// Deletes the directory with everything in it, symbolic links without following them.
bool deleteDirectoryTree(const std::string& directory);

bool isDirectory(const std::string& path);
bool isRegularFile(const std::string& path);
// Whether the path, with every link on it followed, names a regular file below the directory.
bool isRegularFileInside(const std::string& path, const std::string& directory);

// Text of an errno value.
const char* errorText(int error);

} // namespace Updater
