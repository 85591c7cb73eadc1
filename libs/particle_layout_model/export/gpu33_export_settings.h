#pragma once

#include "particle_layout_model/export/export_settings.h"

#include <boost/filesystem/path.hpp>

namespace Plm::GPU33::V1_0 {

// Settings of the GPU33 shader target: whether it exports, and where.
class ExportSettings : public Plm::ExportSettings {
public:
    explicit ExportSettings(boost::filesystem::path exportPath);

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    const boost::filesystem::path& exportPath() const { return exportPath_; }
    void setExportPath(boost::filesystem::path path) { exportPath_ = std::move(path); }

    // One unnamed group of revision 0: enabled, then the export path.
    void save(Sl::Saver& saver) const override;
    void load(Sl::Loader& loader) override;

private:
    bool enabled_ = false;
    boost::filesystem::path exportPath_;
};

} // namespace Plm::GPU33::V1_0
