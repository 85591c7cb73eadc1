#pragma once

#include <boost/filesystem/path.hpp>

namespace Ple {

// "samples/Samples.cvproj" under the process's current working directory.
boost::filesystem::path samplesProjectPath();
// Whether a file-system entry of any type exists at samplesProjectPath.
bool samplesProjectExists();

} // namespace Ple
