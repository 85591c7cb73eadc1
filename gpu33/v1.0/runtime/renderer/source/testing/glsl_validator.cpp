#include "gpu33/v1.0/runtime/renderer/source/testing/glsl_validator.h"

#include "utils/io/exec.h"
#include "utils/testing/test_files.h"

#include <atomic>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace GPU33::Testing {

namespace {

std::filesystem::path writeStage(const GlslStage& stage)
{
    static std::atomic<int> counter{0};
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("corvane_glsl_" + std::to_string(::getpid()) + "_" +
                                        std::to_string(counter++) + "." + std::string(stage.stage));
    TestFiles::writeFile(file, stage.text);
    return file;
}

GlslCheck validate(const std::vector<GlslStage>& stages, bool link)
{
    std::vector<std::filesystem::path> files;
    std::string command = GLSLANG_VALIDATOR;
    if (link) {
        command += " -l";
    }
    for (const GlslStage& stage : stages) {
        files.push_back(writeStage(stage));
        command += " \"" + files.back().string() + "\"";
    }
    const utils::Exec::Result result = utils::Exec::exec(command.c_str());
    for (const std::filesystem::path& file : files) {
        TestFiles::remove(file);
    }
    return {result.exitCode == 0, result.output};
}

} // namespace

GlslCheck compileGlsl(const std::string& text, std::string_view stage)
{
    return validate({{stage, text}}, false);
}

GlslCheck linkGlsl(const std::vector<GlslStage>& stages)
{
    return validate(stages, true);
}

} // namespace GPU33::Testing
