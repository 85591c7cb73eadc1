// Feeds arbitrary bytes to the readers of the files on disk: resource files (header, then the
// full load) and project files. The first byte selects the reader; the rest is the file. Every
// input must end normally or with a serializer exception.
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_settings.h"

#include "serializer/exceptions.h"
#include "serializer/loader_bin_array.h"

#include <boost/filesystem/operations.hpp>
#include <spdlog/spdlog.h>

#include <cstdint>
#include <fstream>
#include <memory>

namespace {

const bool quietLog = [] {
    spdlog::set_level(spdlog::level::off);
    return true;
}();

// One folder per process for the file under test.
const boost::filesystem::path& workDir()
{
    static const boost::filesystem::path dir = [] {
        boost::filesystem::path path =
            boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("corvane-fuzz-%%%%-%%%%");
        boost::filesystem::create_directories(path);
        return path;
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    try {
        if (data[0] % 2 == 0) {
            Plm::ProjectFolder folder(nullptr, workDir());
            std::ofstream(workDir().string() + "/in.cved", std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
            if (auto handler = Plm::ProjectResourceHandler::open(nullptr, &folder, "in")) {
                if (handler->load()) {
                    handler->fileBytes();
                }
            }
        } else {
            Sl::LoaderBinArray loader(data + 1, static_cast<uint32_t>(size - 1));
            Plm::Project::readProjectFile(loader, "/project");
        }
    } catch (const Sl::Exception&) {
    }
    return 0;
}
