// gpu33.v1_0.exporter: the GPU33 target's exporter program. The editor's export runs it by the
// target's exporter id with the effect's resource-file bytes in a file; a build pipeline runs it on
// a project's effect file. Standard output gets the exported text and nothing else.
#include "exporters/gpu33/exporter_program/export_effect.h"

#include "utils/io/file_io.h"

#include <boost/filesystem/path.hpp>

#include <boost/program_options/options_description.hpp>
#include <boost/program_options/parsers.hpp>
#include <boost/program_options/variables_map.hpp>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

namespace po = boost::program_options;

constexpr int ExitExported = 0;
constexpr int ExitRefused = 1;
constexpr int ExitUsage = 2;

constexpr const char* Usage =
    "Usage: gpu33.v1_0.exporter --effect=<file>\n"
    "Writes the GPU33 effect source of the effect stored in <file> (an effect's resource file, .cved)\n"
    "to standard output. Exits with 0 when it is written; otherwise the reasons go to standard error\n"
    "and nothing to standard output.\n";

po::options_description options()
{
    po::options_description description("Options");
    description.add_options()("help", "Lists the options.")(
        "effect", po::value<std::string>()->value_name("<file>"), "The effect's resource file.");
    return description;
}

// The path as given, or within the double quotes of the exporter command line when they reach
// the program.
std::string unquoted(std::string path)
{
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"') {
        return path.substr(1, path.size() - 2);
    }
    return path;
}

bool writeAll(const std::string& text)
{
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The libraries' log goes to standard error: standard output holds the exported text alone.
    spdlog::set_default_logger(spdlog::stderr_logger_st("gpu33.v1_0.exporter"));

    const po::options_description description = options();
    po::variables_map values;
    try {
        po::store(po::command_line_parser(argc, argv).options(description).run(), values);
        po::notify(values);
    } catch (const po::error& error) {
        std::cerr << error.what() << "\n\n" << Usage << "\n" << description;
        return ExitUsage;
    }
    if (values.count("help")) {
        std::cout << Usage << "\n" << description;
        return ExitExported;
    }
    if (!values.count("effect")) {
        std::cerr << "No effect: name its file with --effect.\n\n" << Usage << "\n" << description;
        return ExitUsage;
    }

    const std::string path = unquoted(values["effect"].as<std::string>());
    std::string readError;
    const boost::optional<std::vector<uint8_t>> bytes = utils::readWholeFile(boost::filesystem::path(path), &readError);
    if (!bytes) {
        std::cerr << "Can't read the effect file '" << path << "': " << readError << "\n";
        return ExitRefused;
    }
    const Plm::GPU33::V1_0::ExportedEffect exported = Plm::GPU33::V1_0::exportEffect(*bytes);
    if (!exported.exported) {
        std::cerr << path << ":\n";
        for (const std::string& message : exported.messages) {
            std::cerr << message << "\n";
        }
        return ExitRefused;
    }
    if (!writeAll(exported.text)) {
        std::cerr << "Can't write the exported text to standard output.\n";
        return ExitRefused;
    }
    return ExitExported;
}
