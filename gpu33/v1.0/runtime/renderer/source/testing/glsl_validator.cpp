#include "gpu33/v1.0/runtime/renderer/source/testing/glsl_validator.h"

#include "utils/io/exec.h"
#include "utils/testing/test_files.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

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

// One run of the validator over the stages, each in a file of its own (removed after), and the
// files' names, which its output gives before each file's messages.
struct ValidatorRun {
    utils::Exec::Result result;
    std::vector<std::filesystem::path> files;
};

ValidatorRun runValidator(const std::vector<GlslStage>& stages, bool link)
{
    ValidatorRun run;
    std::string command = GLSLANG_VALIDATOR;
    if (link) {
        command += " -l";
    }
    for (const GlslStage& stage : stages) {
        run.files.push_back(writeStage(stage));
        command += " \"" + run.files.back().string() + "\"";
    }
    run.result = utils::Exec::exec(command.c_str());
    for (const std::filesystem::path& file : run.files) {
        TestFiles::remove(file);
    }
    return run;
}

GlslCheck validate(const std::vector<GlslStage>& stages, bool link)
{
    const ValidatorRun run = runValidator(stages, link);
    return {run.result.exitCode == 0, run.result.output};
}

} // namespace

GlslCheck compileGlsl(const std::string& text, std::string_view stage)
{
    return validate({{stage, text}}, false);
}

std::vector<GlslCheck> compileEachGlsl(const std::vector<GlslStage>& stages)
{
    const ValidatorRun run = runValidator(stages, false);
    const utils::Exec::Result& result = run.result;
    const std::vector<std::filesystem::path>& files = run.files;
    // The validator names each file on a line of its own, then gives the file's messages.
    std::vector<GlslCheck> checks(stages.size(), GlslCheck{result.exitCode == 0, {}});
    std::optional<size_t> current;
    size_t begin = 0;
    while (begin < result.output.size()) {
        size_t end = result.output.find('\n', begin);
        end = end == std::string::npos ? result.output.size() : end;
        const std::string_view line(result.output.data() + begin, end - begin);
        const auto named = std::find(files.begin(), files.end(), std::filesystem::path(line));
        if (named != files.end()) {
            current = static_cast<size_t>(named - files.begin());
        } else if (current) {
            checks[*current].log += std::string(line) + "\n";
        }
        begin = end + 1;
    }
    if (result.exitCode != 0) {
        // A stage fails when its messages hold an error; a run that failed with none named fails
        // every stage.
        bool anyNamed = false;
        for (GlslCheck& check : checks) {
            check.compiled = check.log.find("ERROR") == std::string::npos;
            anyNamed = anyNamed || !check.compiled;
        }
        if (!anyNamed) {
            for (GlslCheck& check : checks) {
                check.compiled = false;
                check.log = result.output;
            }
        }
    }
    return checks;
}

GlslCheck linkGlsl(const std::vector<GlslStage>& stages)
{
    return validate(stages, true);
}

} // namespace GPU33::Testing
