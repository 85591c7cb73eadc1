#include "gpu33/v1.0/runtime/renderer/source/testing/glsl_validator.h"

#include "utils/io/exec.h"

#include <atomic>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace GPU33::Testing {

GlslCheck compileGlsl(const std::string& text, std::string_view stage)
{
    static std::atomic<int> counter{0};
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("corvane_glsl_" + std::to_string(::getpid()) + "_" +
                                        std::to_string(counter++) + "." + std::string(stage));
    std::ofstream(file, std::ios::binary) << text;
    const std::string command = std::string(GLSLANG_VALIDATOR) + " \"" + file.string() + "\"";
    const utils::Exec::Result result = utils::Exec::exec(command.c_str());
    std::filesystem::remove(file);
    return {result.exitCode == 0, result.output};
}

} // namespace GPU33::Testing
