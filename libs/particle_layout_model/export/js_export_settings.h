#pragma once

#include "particle_layout_model/export/common_file_export_settings.h"

namespace Plm::Js::V1_0 {

// Settings of the JavaScript target: the common file settings and the module type.
class ExportSettings : public CommonFileExportSettings {
public:
    enum ModuleType : uint8_t { Umd = 0, Xhr = 1, Es6 = 2 };

    explicit ExportSettings(boost::filesystem::path exportPath);

    uint8_t moduleType() const { return moduleType_; }
    void setModuleType(uint8_t type) { moduleType_ = type; }

    // One unnamed group of revision 6: the six common values before the capacity scale, the
    // module type, the capacity scale.
    void save(Sl::Saver& saver) const override;
    // Reads every stored revision from 0 to 6.
    void load(Sl::Loader& loader) override;

protected:
    void saveTarget(Sl::Saver& saver) const override;
    void loadTarget(Sl::Loader& loader, uint32_t revision) override;
    uint32_t targetRevision() const override { return 1; }

private:
    uint8_t moduleType_ = Umd;
};

} // namespace Plm::Js::V1_0
