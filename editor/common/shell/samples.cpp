/*
 * Locates the samples project from the current working directory, read anew at each call, so
 * changing the directory changes both answers.
 */
#include "common/shell/samples.h"

#include <boost/filesystem/operations.hpp>

namespace Ple {

boost::filesystem::path samplesProjectPath()
{
    boost::system::error_code ec;
    return boost::filesystem::current_path(ec) / "samples" / "Samples.cvproj";
}

bool samplesProjectExists()
{
    // With an error code, a failed lookup answers false instead of throwing.
    boost::system::error_code ec;
    const auto status = boost::filesystem::status(samplesProjectPath(), ec);
    return !ec && status.type() != boost::filesystem::status_error
        && status.type() != boost::filesystem::file_not_found;
}

} // namespace Ple
