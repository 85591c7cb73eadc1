#pragma once

#include "particle_layout_model/export/common_file_export_settings.h"

namespace Plm::Js::V1_0 {

// Settings of the JavaScript target: the common file settings and the form of the export.
class ExportSettings : public CommonFileExportSettings {
public:
    // The form of the exported JavaScript; a value read from a file is kept as read (0 to 255).
    enum ExportType : int32_t { Umd = 0, Xhr = 1, Es6 = 2 };

    explicit ExportSettings(boost::filesystem::path exportPath);

    int32_t exportType() const { return exportType_; }
    // Stored unchecked; the file keeps its low 8 bits.
    void setExportType(int32_t type) { exportType_ = type; }

    // One unnamed group of revision 6: the six common values before the capacity scale, the
    // export type, the capacity scale.
    void save(Sl::Saver& saver) const override;
    // Reads every stored revision from 0 to 6.
    void load(Sl::Loader& loader) override;

protected:
    void saveTarget(Sl::Saver& saver) const override;
    void loadTarget(Sl::Loader& loader, uint32_t revision) override;
    uint32_t targetRevision() const override { return 1; }

private:
    int32_t exportType_ = Umd;
};

} // namespace Plm::Js::V1_0
