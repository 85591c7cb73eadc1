#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class QComboBox;
class QGroupBox;
class QLineEdit;

namespace Plm {
class CommonFileExportSettings;
class ProjectSettings;
namespace GPU33::V1_0 {
class ExportSettings;
}
namespace Js::V1_0 {
class ExportSettings;
}
} // namespace Plm

namespace Ui {
class ProjectSettingsExport;
}

namespace Ple {

class QDoubleSpinBoxExt;

// The "Export" tab: per family of export targets, the settings entry of one current exporter
// version, edited in place in a settings object the tab does not own. The current version of a
// family is its first enabled one (else its first one); switching versions, after the user
// agrees, moves the enabled flag to the new version's entry. Every change is written at once.
class ProjectSettingsExport : public QWidget {
    Q_OBJECT

public:
    // The families, in the order of the tab's sections.
    enum Family { Js, CsGeneric, CsUnity, Gpu33, FamilyCount };

    ProjectSettingsExport(QWidget* parent, Plm::ProjectSettings* settings);
    ~ProjectSettingsExport() override;

    // Fills every section whose current entry exists from the settings.
    void loadFromSettings();
    // The exporter id the family's section shows; empty when the family has no exporter.
    const std::string& currentId(Family family) const { return currentIds_[family]; }

public Q_SLOTS:
    void jsVersionChanged(int index);
    void csVersionChanged(int index);
    void unityVersionChanged(int index);
    void gpu33VersionChanged(int index);
    void dirExportJsClicked(bool);
    void dirExportCsClicked(bool);
    void dirExportUnityClicked(bool);
    void dirExportGpu33Clicked(bool);
    void jsEnabledClicked(bool);
    void csEnabledClicked(bool);
    void unityEnabledClicked(bool);
    void gpu33EnabledClicked(bool);
    void jsExportTypeUmd(bool);
    void jsExportTypeXhr(bool);
    void jsExportTypeEs6(bool);
    void jsPostExportCmdEnabledClicked(bool enabled);
    void csPostExportCmdEnabledClicked(bool enabled);
    void unityPostExportCmdEnabledClicked(bool enabled);
    void jsPostExportCmdChanged();
    void csPostExportCmdChanged();
    void unityPostExportCmdChanged();
    void jsTexturesEnabledClicked(bool enabled);
    void csTexturesEnabledClicked(bool enabled);
    void unityTexturesEnabledClicked(bool enabled);
    void jsTexturesDirClicked(bool);
    void csTexturesDirClicked(bool);
    void unityTexturesDirClicked(bool);
    void jsCapacityScaleChanged(double value);
    void csCapacityScaleChanged(double value);
    void unityCapacityScaleChanged(double value);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The widgets of one family's section; the file-only ones are null for GPU33.
    struct Section {
        QGroupBox* group = nullptr;
        QComboBox* versionCombo = nullptr;
        QLineEdit* exportPath = nullptr;
        QGroupBox* postExportCmdGroup = nullptr;
        QLineEdit* postExportCmd = nullptr;
        QGroupBox* textures = nullptr;
        QLineEdit* texturesFolder = nullptr;
        QDoubleSpinBoxExt* capacityScale = nullptr;
    };

    // Calls fn with the family's current entry in the type its section edits; false when the
    // settings hold no such entry.
    template <class Fn>
    bool withEntry(Family family, Fn&& fn) const;
    // The current entry of a file family (Js, CsGeneric, CsUnity), or null.
    Plm::CommonFileExportSettings* fileEntry(Family family) const;
    Plm::Js::V1_0::ExportSettings* jsEntry() const;

    void fillVersionCombo(Family family);
    void switchVersion(Family family, int index);
    // Whether the combo may move from currentIndex to newIndex; asks the user when both differ.
    // A refusal puts the combo back on currentIndex.
    bool confirmVersionSwitch(QComboBox* combo, int newIndex, int currentIndex);
    void setExportSettingsEnabled(const std::string& id, bool enabled);
    void setFamilyEnabled(Family family);
    void chooseExportDirectory(Family family);
    void chooseTexturesDirectory(Family family);
    void setExportType(int32_t type);
    void setPostExportCmdEnabled(Family family, bool enabled);
    void setPostExportCmd(Family family);
    void setTexturesEnabled(Family family, bool enabled);
    void setCapacityScale(Family family, double value);

    void loadSection(const Section& section, const Plm::CommonFileExportSettings& entry);
    void loadSection(const Section& section, const Plm::Js::V1_0::ExportSettings& entry);
    void loadSection(const Section& section, const Plm::GPU33::V1_0::ExportSettings& entry);
    // Hides the group's contents and shrinks it to its title, or shows them again.
    static void collapseGroup(QGroupBox* group, bool collapsed);

    Plm::ProjectSettings* settings_;
    std::unique_ptr<Ui::ProjectSettingsExport> ui_;
    std::array<std::string, FamilyCount> currentIds_;
    std::array<Section, FamilyCount> sections_;
};

} // namespace Ple
