#pragma once

#include "exporters/cs/format_version.h"

#include "particle_layout_model/export/export_handler.h"

#include <cstdint>

namespace Plm {
class CommonFileExportSettings;
} // namespace Plm

namespace Plm::Cs {

// A C# target of a project: the generic or the Unity flavour of one format version. Names the
// target for the exporter program, lists that program's parameters and writes each effect's ".cs"
// file under the output path, then runs the post-export command and copies the textures as the
// flavour's settings ask. Generic files repeat the folders of the resources; Unity files lie flat,
// named after the class. Reads the project's settings of its flavour anew at every call.
template <FormatVersion Version>
class BasicExportHandler : public TextFileExportHandler {
public:
    // The registry passes 0 for generic; every value but Unity selects generic.
    enum Flavour : int32_t { Generic = 0, Unity = 1 };

    BasicExportHandler(Project& project, int32_t flavour);
    ~BasicExportHandler() override;

    int exporterKind() const override { return 0; }
    bool isEnabled() const override;
    // The export path when it is absolute, else the project folder joined with it.
    boost::filesystem::path outputPath() const override;
    std::string exporterName() const override { return "CS"; }
    std::string exporterVersion() const override;
    // ("className", the class name), ("type", "unity" or "generic"), then ("capacityScale",
    // percent) unless it is 100.
    std::vector<std::pair<std::string, std::string>> exportParameters(
        const ProjectResourceHandler& resource) const override;
    // Writes the file, then runs the post-export command, then copies the textures; the logs of
    // the three steps joined. A failed step does not stop the next one. When an earlier resource
    // already has the file name (two Unity classes spelt alike), does nothing and says so.
    std::string exportSystem(const ProjectResourceHandler& resource, std::vector<uint8_t> text,
                             ExportSupervisor* supervisor = nullptr) override;
    // A compiler of this version that has already compiled the effect.
    std::shared_ptr<Plm::SystemExportCompiler> createSystemCompiler(System& system) override;
    const char* exporterId() const override;
    // "Effect_" followed by the common class name.
    std::string className(const ProjectResourceHandler& resource) const override;
    // Unity: the class name with the extension, flat; generic: the common rule.
    boost::filesystem::path exportFilePath(const ProjectResourceHandler& resource) const override;

    int32_t flavour() const { return flavour_; }
    bool isUnity() const { return flavour_ == Unity; }

private:
    // The project's settings of the flavour: the first of that class in id order.
    CommonFileExportSettings* settings() const;
    // The message when a resource other than this one, recorded before it, has its file name;
    // empty otherwise.
    std::string fileNameClash(const ProjectResourceHandler& resource) const;

    int32_t flavour_;
};

extern template class BasicExportHandler<FormatVersion::V1_0>;
extern template class BasicExportHandler<FormatVersion::V1_1>;

namespace V1_0 {
using ExportHandler = BasicExportHandler<FormatVersion::V1_0>;
} // namespace V1_0

namespace V1_1 {
using ExportHandler = BasicExportHandler<FormatVersion::V1_1>;
} // namespace V1_1

} // namespace Plm::Cs
