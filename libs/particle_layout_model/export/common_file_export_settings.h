#pragma once

#include "particle_layout_model/export/export_settings.h"

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <string>

namespace Plm {

// Settings of a target that writes one file per effect: where the files go, the command run after
// each file, the texture copy and the capacity scale. Relative paths are relative to the project
// folder; the users of the settings resolve them.
class CommonFileExportSettings : public ExportSettings {
public:
    explicit CommonFileExportSettings(boost::filesystem::path exportPath);

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    const boost::filesystem::path& exportPath() const { return exportPath_; }
    void setExportPath(boost::filesystem::path path) { exportPath_ = std::move(path); }
    bool isPostExportCmdEnabled() const { return postExportCmdEnabled_; }
    void setPostExportCmdEnabled(bool enabled) { postExportCmdEnabled_ = enabled; }
    const std::string& postExportCmd() const { return postExportCmd_; }
    void setPostExportCmd(std::string command) { postExportCmd_ = std::move(command); }
    bool isTexturesEnabled() const { return texturesEnabled_; }
    void setTexturesEnabled(bool enabled) { texturesEnabled_ = enabled; }
    const boost::filesystem::path& texturesDir() const { return texturesDir_; }
    void setTexturesDir(boost::filesystem::path dir) { texturesDir_ = std::move(dir); }
    // Percent, always within 1 to 100.
    uint8_t capacityScale() const { return capacityScale_; }
    // Stores the value clamped to 1 to 100.
    void setCapacityScale(uint8_t percent) { capacityScale_ = clampCapacityScale(percent); }

    static uint8_t clampCapacityScale(uint8_t percent);

    // One unnamed group of revision 3 + targetRevision: the seven common values in field order,
    // then saveTarget.
    void save(Sl::Saver& saver) const override;
    // Reads that group at any revision up to 3 + targetRevision; fields newer than the stored
    // revision take their defaults.
    void load(Sl::Loader& loader) override;

protected:
    // The fields a subclass adds to the default layout, and the revision of that part.
    virtual void saveTarget(Sl::Saver& saver) const;
    virtual void loadTarget(Sl::Loader& loader, uint32_t revision);
    virtual uint32_t targetRevision() const;

    // Defaults of the fields the stored revision lacks.
    void resetPostExportCmd();
    void resetTextures();

private:
    bool enabled_ = false;
    boost::filesystem::path exportPath_;
    bool postExportCmdEnabled_ = false;
    std::string postExportCmd_;
    bool texturesEnabled_ = false;
    boost::filesystem::path texturesDir_;
    uint8_t capacityScale_ = 100;
};

} // namespace Plm
