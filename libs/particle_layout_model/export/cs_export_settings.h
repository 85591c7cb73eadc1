#pragma once

#include "particle_layout_model/export/common_file_export_settings.h"

namespace Plm::Cs {

// The C# layout shared by both format versions: one unnamed group of revision 2 holding the seven
// common values; revision 0 holds the first two, revision 1 all but the capacity scale.
void saveCsSettings(Sl::Saver& saver, const CommonFileExportSettings& settings);
void loadCsSettings(Sl::Loader& loader, CommonFileExportSettings& settings);

namespace V1_0 {

class ExportSettings : public CommonFileExportSettings {
public:
    explicit ExportSettings(boost::filesystem::path exportPath);

    void save(Sl::Saver& saver) const override;
    void load(Sl::Loader& loader) override;
};

class ExportSettingsGeneric : public ExportSettings {
public:
    ExportSettingsGeneric();
};

class ExportSettingsUnity : public ExportSettings {
public:
    ExportSettingsUnity();
};

} // namespace V1_0

namespace V1_1 {

class ExportSettings : public CommonFileExportSettings {
public:
    explicit ExportSettings(boost::filesystem::path exportPath);

    void save(Sl::Saver& saver) const override;
    void load(Sl::Loader& loader) override;
};

class ExportSettingsGeneric : public ExportSettings {
public:
    ExportSettingsGeneric();
};

class ExportSettingsUnity : public ExportSettings {
public:
    ExportSettingsUnity();
};

} // namespace V1_1

} // namespace Plm::Cs
