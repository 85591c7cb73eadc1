/*
 * Binds the export form to the settings object it edits. Each family keeps a current exporter id
 * in currentIds_, and slots, loads and folder dialogs find their settings entry through that id,
 * so it has to be set before they run. The slots at the end only name a family or an export type
 * and pass on to a shared method, which writes the entry. Loading goes the other way, from entry
 * to widgets, and sets off some of the same slots, which then store the values just read. Widgets
 * and handlers sit in two tables indexed by family.
 */
#include "common/project_dialogs/project_settings_export.h"

#include "common/project_dialogs/path_text.h"
#include "common/widgets/drag_spin_box.h"

#include "particle_layout_model/export/common_file_export_settings.h"
#include "particle_layout_model/export/exporter_registry.h"
#include "particle_layout_model/export/gpu33_export_settings.h"
#include "particle_layout_model/export/js_export_settings.h"
#include "particle_layout_model/project/project_settings.h"
#include "qt_ext/notice.h"
#include "qt_ext/path_prompts.h"
#include "qt_ext/qt_ext_signals.h"
#include "utils/io/path_helpers.h"

#include "ui_project_settings_export.h"

#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace fs = boost::filesystem;

namespace Ple {

namespace {

// The registry's family name and the slots of each section, in the order of ProjectSettingsExport::Family.
struct FamilySlots {
    using IntSlot = void (ProjectSettingsExport::*)(int);
    using BoolSlot = void (ProjectSettingsExport::*)(bool);
    using PlainSlot = void (ProjectSettingsExport::*)();
    using ValueSlot = void (ProjectSettingsExport::*)(double);

    const char* family;
    IntSlot versionChanged;
    // The text made by SLOT(), which Qt matches with a slot at run time. Renaming that slot or
    // changing its parameters still compiles with the old text here, so both have to change
    // together.
    const char* dirExportClicked;
    BoolSlot enabledClicked;
    // Null for GPU33, which has no post-export command, textures or capacity scale.
    BoolSlot postExportCmdEnabledClicked;
    PlainSlot postExportCmdChanged;
    BoolSlot texturesEnabledClicked;
    BoolSlot texturesDirClicked;
    ValueSlot capacityScaleChanged;
};

using E = ProjectSettingsExport;
// A family added before FamilyCount needs its own row: a missing one still compiles, filled with
// nulls, and fillVersionCombo would pass a null name to the registry.
const FamilySlots Families[E::FamilyCount] = {
    {"Js", &E::jsVersionChanged, SLOT(dirExportJsClicked(bool)), &E::jsEnabledClicked, &E::jsPostExportCmdEnabledClicked,
     &E::jsPostExportCmdChanged, &E::jsTexturesEnabledClicked, &E::jsTexturesDirClicked, &E::jsCapacityScaleChanged},
    {"CsGeneric", &E::csVersionChanged, SLOT(dirExportCsClicked(bool)), &E::csEnabledClicked,
     &E::csPostExportCmdEnabledClicked, &E::csPostExportCmdChanged, &E::csTexturesEnabledClicked,
     &E::csTexturesDirClicked, &E::csCapacityScaleChanged},
    {"CsUnity", &E::unityVersionChanged, SLOT(dirExportUnityClicked(bool)), &E::unityEnabledClicked,
     &E::unityPostExportCmdEnabledClicked, &E::unityPostExportCmdChanged, &E::unityTexturesEnabledClicked,
     &E::unityTexturesDirClicked, &E::unityCapacityScaleChanged},
    {"GPU33", &E::gpu33VersionChanged, SLOT(dirExportGpu33Clicked(bool)), &E::gpu33EnabledClicked, nullptr, nullptr,
     nullptr, nullptr, nullptr},
};

// The enabled flag of a file or GPU33 entry; false for any other entry.
bool isEntryEnabled(const Plm::ExportSettings* entry)
{
    if (const auto* file = dynamic_cast<const Plm::CommonFileExportSettings*>(entry)) {
        return file->isEnabled();
    }
    if (const auto* gpu33 = dynamic_cast<const Plm::GPU33::V1_0::ExportSettings*>(entry)) {
        return gpu33->isEnabled();
    }
    // A null entry ends here too, as dynamic_cast of null gives null, so an exporter id without
    // settings counts as disabled.
    return false;
}

} // namespace

// The settings pointer must not be null and must outlive the widget, which reads it here and again
// at each show. The steps build on each other: fillVersionCombo needs sections_, and the closing
// load needs the ids that fillVersionCombo chooses.
ProjectSettingsExport::ProjectSettingsExport(QWidget* parent, Plm::ProjectSettings* settings)
    : QWidget(parent)
    , settings_(settings)
    , ui_(std::make_unique<Ui::ProjectSettingsExport>())
{
    ui_->setupUi(this);
    Ui::ProjectSettingsExport& ui = *ui_;
    sections_[Js] = {ui.exportJs_,        ui.jsVersionCombo_, ui.exportPathEditJs_,       ui.jsPostExportCmdGroup_,
                     ui.jsPostExportCmd_, ui.jsTextures_,     ui.jsExportTexturesFolder_, ui.jsCapacityScale_};
    sections_[CsGeneric] = {ui.exportCs_,        ui.csVersionCombo_, ui.exportPathEditCs_,       ui.csPostExportCmdGroup_,
                            ui.csPostExportCmd_, ui.csTextures_,     ui.csExportTexturesFolder_, ui.csCapacityScale_};
    sections_[CsUnity] = {ui.exportUnity_,        ui.unityVersionCombo_,
                          ui.exportPathEditUnity_, ui.unityPostExportCmdGroup_,
                          ui.unityPostExportCmd_,  ui.unityTextures_,
                          ui.unityExportTexturesFolder_, ui.unityCapacityScale_};
    // The five members left out stay null, so any loop that touches them has to stop before Gpu33
    // or skip it.
    sections_[Gpu33] = {ui.exportGpu33_, ui.gpu33VersionCombo_, ui.exportPathEditGpu33_};

    // Gpu33 is the last family in the enum, so this bound visits just the three file families,
    // which have a capacity scale.
    for (int f = Js; f < Gpu33; ++f) {
        sections_[f].capacityScale->setDecimalsShown(true);
        sections_[f].capacityScale->setProgressRange(1, 1);
    }
    for (int f = Js; f < FamilyCount; ++f) {
        fillVersionCombo(static_cast<Family>(f));
    }

    QToolButton* const dirButtons[FamilyCount] = {ui.exportDirButtonJs_, ui.exportDirButtonCs_, ui.exportDirButtonUnity_,
                                                  ui.exportDirButtonGpu33_};
    // The null for Gpu33 is not read: both loops below continue before they reach this array.
    QToolButton* const texturesDirButtons[FamilyCount] = {ui.jsTexturesDirButton_, ui.csTexturesDirButton_,
                                                          ui.unityTexturesDirButton_, nullptr};
    for (int f = Js; f < FamilyCount; ++f) {
        const Section& section = sections_[f];
        const FamilySlots& handlers = Families[f];
        // This signal also follows changes made by code, which is why fillVersionCombo and
        // confirmVersionSwitch block the combo while they set its index.
        connect(section.versionCombo, &QComboBox::currentIndexChanged, this, handlers.versionChanged);
        QT_CHECKED_CONNECT(dirButtons[f], SIGNAL(clicked(bool)), this, handlers.dirExportClicked);
        // Unlike clicked, toggled also fires when loadSection changes the box, so the handler must
        // cope with being called in the middle of a load.
        connect(section.group, &QGroupBox::toggled, this, handlers.enabledClicked);
        if (f == Js) {
            // clicked comes from the user only, not from setChecked, so loading a type into the
            // buttons does not call setExportType.
            connect(ui.exportJsTypeUmd_, &QRadioButton::clicked, this, &E::jsExportTypeUmd);
            connect(ui.exportJsTypeXhr_, &QRadioButton::clicked, this, &E::jsExportTypeXhr);
            connect(ui.exportJsTypeEs6_, &QRadioButton::clicked, this, &E::jsExportTypeEs6);
        }
        if (f == Gpu33) {
            continue;
        }
        connect(section.postExportCmdGroup, &QGroupBox::toggled, this, handlers.postExportCmdEnabledClicked);
        connect(section.postExportCmd, &QLineEdit::textChanged, this, handlers.postExportCmdChanged);
        connect(section.textures, &QGroupBox::toggled, this, handlers.texturesEnabledClicked);
        connect(texturesDirButtons[f], &QToolButton::clicked, this, handlers.texturesDirClicked);
        connect(section.capacityScale, &QDoubleSpinBoxExt::delayedValueChanged, this, handlers.capacityScaleChanged);
    }

    // Screen readers hear each control with its target: the sections repeat the same labels.
    for (int f = Js; f < FamilyCount; ++f) {
        const Section& section = sections_[f];
        const QString target = section.group->title();
        section.versionCombo->setAccessibleName(tr("%1 version").arg(target));
        section.exportPath->setAccessibleName(tr("%1 output folder").arg(target));
        dirButtons[f]->setAccessibleName(tr("Choose the %1 output folder").arg(target));
        if (f == Gpu33) {
            continue;
        }
        // Passing both texts to one arg() call fills both places in a single pass, so a "%2"
        // inside the first title would not be taken for a placeholder.
        section.postExportCmdGroup->setAccessibleName(tr("%1: %2").arg(target, section.postExportCmdGroup->title()));
        section.postExportCmd->setAccessibleName(tr("%1 post-export command").arg(target));
        section.textures->setAccessibleName(tr("%1: copy textures").arg(target));
        section.texturesFolder->setAccessibleName(tr("%1 textures output folder").arg(target));
        texturesDirButtons[f]->setAccessibleName(tr("Choose the %1 textures output folder").arg(target));
        section.capacityScale->setAccessibleName(tr("%1 capacity scale").arg(target));
    }
    ui.groupBox_8->setAccessibleName(tr("%1 export type").arg(ui.exportJs_->title()));
    // Each label names its box or field as its buddy, the relation screen readers follow.
    ui.jsVersionLabel_->setBuddy(ui.jsVersionCombo_);
    ui.csVersionLabel_->setBuddy(ui.csVersionCombo_);
    ui.unityVersionLabel_->setBuddy(ui.unityVersionCombo_);
    ui.gpu33VersionLabel_->setBuddy(ui.gpu33VersionCombo_);
    ui.jsCapacityScaleLabel_->setBuddy(ui.jsCapacityScale_);
    ui.csCapacityScaleLabel_->setBuddy(ui.csCapacityScale_);
    ui.unityCapacityScaleLabel_->setBuddy(ui.unityCapacityScale_);
    // Comes after the connections, so this first fill already runs the toggled and textChanged
    // slots; they write to the entries being read.
    loadFromSettings();
}

// Defined here, where ui_project_settings_export.h is included: the header only declares the Ui
// class, and unique_ptr needs the complete type to delete it.
ProjectSettingsExport::~ProjectSettingsExport() = default;

// The family is a run-time value, so all three branches are compiled for each fn: it has to accept
// the Js, GPU33 and common file types, hence the generic lambdas of the callers. An entry of a
// type not tested here makes the call return false without running fn, so a new exporter version
// with its own unrelated settings class needs a branch.
template <class Fn>
bool ProjectSettingsExport::withEntry(Family family, Fn&& fn) const
{
    Plm::ExportSettings* entry = settings_->findExportSettings(currentIds_[family]);
    if (family == Js) {
        if (auto* js = dynamic_cast<Plm::Js::V1_0::ExportSettings*>(entry)) {
            fn(*js);
            return true;
        }
    } else if (family == Gpu33) {
        if (auto* gpu33 = dynamic_cast<Plm::GPU33::V1_0::ExportSettings*>(entry)) {
            fn(*gpu33);
            return true;
        }
    } else if (auto* file = dynamic_cast<Plm::CommonFileExportSettings*>(entry)) {
        fn(*file);
        return true;
    }
    return false;
}

Plm::CommonFileExportSettings* ProjectSettingsExport::fileEntry(Family family) const
{
    Plm::CommonFileExportSettings* result = nullptr;
    if (family != Gpu33) {
        withEntry(family, [&result](auto& entry) {
            // The lambda is also compiled for the GPU33 type, whose address would not convert to
            // the result pointer; if constexpr drops the assignment there. decltype(entry) is a
            // reference, for which is_base_of is false, so decay_t strips it first.
            if constexpr (std::is_base_of_v<Plm::CommonFileExportSettings, std::decay_t<decltype(entry)>>) {
                result = &entry;
            }
        });
    }
    return result;
}

Plm::Js::V1_0::ExportSettings* ProjectSettingsExport::jsEntry() const
{
    return dynamic_cast<Plm::Js::V1_0::ExportSettings*>(settings_->findExportSettings(currentIds_[Js]));
}

void ProjectSettingsExport::fillVersionCombo(Family family)
{
    QComboBox* combo = sections_[family].versionCombo;
    const auto exporters = Plm::ExporterRegistry::instance().exportersOfFamily(Families[family].family);
    // Clearing, adding the first item and selecting each move the index. With the slots connected,
    // an unblocked signal would enter switchVersion while the list is half filled.
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (const auto& [id, version] : exporters) {
        // The version is what the user reads; the id travels as item data, from which
        // switchVersion takes the new current id.
        combo->addItem(QString::fromStdString(version), QString::fromStdString(id));
    }
    const auto enabled = std::find_if(exporters.begin(), exporters.end(), [this](const auto& exporter) {
        return isEntryEnabled(settings_->findExportSettings(exporter.first));
    });
    if (enabled != exporters.end()) {
        currentIds_[family] = enabled->first;
    } else {
        currentIds_[family] = exporters.empty() ? std::string() : exporters.front().first;
    }
    // With no exporters the combo is empty, findData gives -1 and nothing is selected.
    combo->setCurrentIndex(combo->findData(QString::fromStdString(currentIds_[family])));
}

void ProjectSettingsExport::switchVersion(Family family, int index)
{
    QComboBox* combo = sections_[family].versionCombo;
    // A negative index means that the combo has no selection, so there is no id to switch to.
    if (index < 0) {
        return;
    }
    // By the time the signal arrives the combo already stands on the new index. The old one can
    // only be found again through the id still kept in currentIds_.
    const int current = combo->findData(QString::fromStdString(currentIds_[family]), Qt::UserRole,
                                        Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (!confirmVersionSwitch(combo, index, current)) {
        return;
    }
    // Going from "a" to "b" clears the flag of "a", makes "b" current, sets its flag and reloads
    // the form from its entry. If both ids are the same, the flag is cleared and then set, so the
    // entry ends up enabled. The id has to change before the load, because the load and the slots
    // it sets off work on the current entry.
    setExportSettingsEnabled(currentIds_[family], false);
    currentIds_[family] = combo->itemData(index).toString().toStdString();
    setExportSettingsEnabled(currentIds_[family], true);
    loadFromSettings();
}

bool ProjectSettingsExport::confirmVersionSwitch(QComboBox* combo, int newIndex, int currentIndex)
{
    // Without a known old index there is nothing to name in the question, and with equal indexes
    // nothing changes; both go ahead unasked.
    if (currentIndex < 0 || currentIndex == newIndex) {
        return true;
    }
    const QtExt::Answer answer = QtExt::ask(
        this, {.title = tr("Exporter Version"),
               .text = tr("Switch exporter version from %1 to %2?").arg(combo->itemText(currentIndex), combo->itemText(newIndex)),
               .choices = {QtExt::Answer::Yes, QtExt::Answer::No},
               .defaultAnswer = QtExt::Answer::No});
    if (answer == QtExt::Answer::Yes) {
        return true;
    }
    // Putting the index back unblocked would call switchVersion again, now with equal indexes.
    // That passes without a question and would enable the old entry even if it was disabled before
    // the refused switch.
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(currentIndex);
    return false;
}

// Takes an id instead of a family because switchVersion uses it on both sides of the change. An id
// whose entry is missing or of another type is left alone.
void ProjectSettingsExport::setExportSettingsEnabled(const std::string& id, bool enabled)
{
    Plm::ExportSettings* entry = settings_->findExportSettings(id);
    if (auto* file = dynamic_cast<Plm::CommonFileExportSettings*>(entry)) {
        file->setEnabled(enabled);
    } else if (auto* gpu33 = dynamic_cast<Plm::GPU33::V1_0::ExportSettings*>(entry)) {
        gpu33->setEnabled(enabled);
    }
}

// Also runs when loadSection toggles the box. The flag written is then the one just read, and the
// nested load finds the box already in that state, so it emits nothing more and the calls end.
void ProjectSettingsExport::setFamilyEnabled(Family family)
{
    const bool checked = sections_[family].group->isChecked();
    withEntry(family, [checked](auto& entry) { entry.setEnabled(checked); });
    loadFromSettings();
}

void ProjectSettingsExport::chooseExportDirectory(Family family)
{
    // A copy, so no pointer into the settings is held while the folder dialog is open; the entry
    // is looked up afresh to store the choice.
    fs::path stored;
    if (!withEntry(family, [&stored](auto& entry) { stored = entry.exportPath(); })) {
        return;
    }
    const fs::path& base = settings_->projectDir();
    const boost::optional<fs::path> chosen =
        utils::askDirectoryPath(this, tr("Select export directory"), utils::makeAbsolutePath(stored, base), base);
    // A cancelled dialog gives an empty optional, and both the entry and the form stay as they
    // were.
    if (chosen) {
        withEntry(family, [&chosen](auto& entry) { entry.setExportPath(*chosen); });
        loadFromSettings();
    }
}

void ProjectSettingsExport::chooseTexturesDirectory(Family family)
{
    const Plm::CommonFileExportSettings* entry = fileEntry(family);
    if (!entry) {
        return;
    }
    const fs::path& base = settings_->projectDir();
    const boost::optional<fs::path> chosen = utils::askDirectoryPath(
        this, tr("Select textures directory"), utils::makeAbsolutePath(entry->texturesDir(), base), base);
    // Looked up again: the folder dialog ran an event loop.
    if (Plm::CommonFileExportSettings* current = fileEntry(family); chosen && current) {
        current->setTexturesDir(*chosen);
        loadFromSettings();
    }
}

void ProjectSettingsExport::setExportType(int32_t type)
{
    // The stored number comes back in loadSection as an index into the type buttons.
    if (Plm::Js::V1_0::ExportSettings* entry = jsEntry()) {
        entry->setExportType(type);
    }
    loadFromSettings();
}

void ProjectSettingsExport::setPostExportCmdEnabled(Family family, bool enabled)
{
    if (Plm::CommonFileExportSettings* entry = fileEntry(family)) {
        entry->setPostExportCmdEnabled(enabled);
    }
    // No reload follows here, so the group is folded directly. That happens even without an entry,
    // which keeps the group in step with its box.
    collapseGroup(sections_[family].postExportCmdGroup, !enabled);
}

void ProjectSettingsExport::setPostExportCmd(Family family)
{
    if (Plm::CommonFileExportSettings* entry = fileEntry(family)) {
        // Only the entry gets the trimmed text, and no reload may follow: after typing "make " the
        // entry holds "make", and a reload would take the space out of the field before "make all"
        // could be finished.
        entry->setPostExportCmd(sections_[family].postExportCmd->text().trimmed().toStdString());
    }
}

void ProjectSettingsExport::setTexturesEnabled(Family family, bool enabled)
{
    if (Plm::CommonFileExportSettings* entry = fileEntry(family)) {
        entry->setTexturesEnabled(enabled);
    }
    collapseGroup(sections_[family].textures, !enabled);
}

void ProjectSettingsExport::setCapacityScale(Family family, double value)
{
    if (Plm::CommonFileExportSettings* entry = fileEntry(family)) {
        // The settings keep it within 1 to 100 themselves.
        entry->setCapacityScale(static_cast<uint8_t>(std::clamp(std::trunc(value), 0.0, 255.0)));
    }
}

void ProjectSettingsExport::loadFromSettings()
{
    ui_->projectDir->setText(nativePathText(settings_->projectDir()));
    for (int f = Js; f < FamilyCount; ++f) {
        const Section& section = sections_[f];
        // The type that withEntry passes picks the loadSection overload: Js and GPU33 entries get
        // their own, other file entries the common one. A family without a matching entry keeps
        // what its widgets showed before.
        withEntry(static_cast<Family>(f), [this, &section](const auto& entry) { loadSection(section, entry); });
    }
}

void ProjectSettingsExport::loadSection(const Section& section, const Plm::CommonFileExportSettings& entry)
{
    section.group->setChecked(entry.isEnabled());
    section.exportPath->setText(displayPath(entry.exportPath()));
    section.postExportCmdGroup->setChecked(entry.isPostExportCmdEnabled());
    section.postExportCmd->setText(QString::fromStdString(entry.postExportCmd()));
    // Called outright, since toggled fires only on a change: a box that already matches the entry
    // would leave the group unfolded, or folded, as it was.
    collapseGroup(section.postExportCmdGroup, !entry.isPostExportCmdEnabled());
    section.textures->setChecked(entry.isTexturesEnabled());
    section.texturesFolder->setText(displayPath(entry.texturesDir()));
    collapseGroup(section.textures, !entry.isTexturesEnabled());
    section.capacityScale->setValue(entry.capacityScale());
}

void ProjectSettingsExport::loadSection(const Section& section, const Plm::Js::V1_0::ExportSettings& entry)
{
    // The order must follow the values of Umd, Xhr and Es6, because the stored type is used as the
    // index.
    QRadioButton* typeButtons[] = {ui_->exportJsTypeUmd_, ui_->exportJsTypeXhr_, ui_->exportJsTypeEs6_};
    const int32_t type = entry.exportType();
    if (type >= 0 && static_cast<size_t>(type) < std::size(typeButtons)) {
        typeButtons[type]->setChecked(true);
    } else {
        // An unknown type checks none, which exclusive buttons allow only while not exclusive.
        for (QRadioButton* button : typeButtons) {
            button->setAutoExclusive(false);
            button->setChecked(false);
            button->setAutoExclusive(true);
        }
    }
    // The cast selects the common overload; without it the call would pick this same function and
    // never end.
    loadSection(section, static_cast<const Plm::CommonFileExportSettings&>(entry));
}

// Sets just the two widgets that need loading here; the file-only members of this section are
// null.
void ProjectSettingsExport::loadSection(const Section& section, const Plm::GPU33::V1_0::ExportSettings& entry)
{
    section.group->setChecked(entry.isEnabled());
    section.exportPath->setText(displayPath(entry.exportPath()));
}

void ProjectSettingsExport::collapseGroup(QGroupBox* group, bool collapsed)
{
    // Hiding the direct children hides everything below them.
    for (QWidget* child : group->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        child->setVisible(!collapsed);
    }
    // Room for the title line plus 8 pixels: a line spacing of 16 gives a maximum of 24.
    // QWIDGETSIZE_MAX is Qt's default maximum, so opening the group lifts the limit.
    group->setMaximumHeight(collapsed ? group->fontMetrics().lineSpacing() + 8 : QWIDGETSIZE_MAX);
}

void ProjectSettingsExport::showEvent(QShowEvent* event)
{
    // Other pages can edit the same settings object while this one is hidden, so the form is read
    // again before it appears.
    loadFromSettings();
    QWidget::showEvent(event);
}

// The slots of the form, family by family.

void ProjectSettingsExport::jsVersionChanged(int index)
{
    switchVersion(Js, index);
}

void ProjectSettingsExport::csVersionChanged(int index)
{
    switchVersion(CsGeneric, index);
}

void ProjectSettingsExport::unityVersionChanged(int index)
{
    switchVersion(CsUnity, index);
}

void ProjectSettingsExport::gpu33VersionChanged(int index)
{
    switchVersion(Gpu33, index);
}

void ProjectSettingsExport::dirExportJsClicked(bool)
{
    chooseExportDirectory(Js);
}

void ProjectSettingsExport::dirExportCsClicked(bool)
{
    chooseExportDirectory(CsGeneric);
}

void ProjectSettingsExport::dirExportUnityClicked(bool)
{
    chooseExportDirectory(CsUnity);
}

void ProjectSettingsExport::dirExportGpu33Clicked(bool)
{
    chooseExportDirectory(Gpu33);
}

// The argument is ignored because setFamilyEnabled reads the state from the group box itself.
void ProjectSettingsExport::jsEnabledClicked(bool)
{
    setFamilyEnabled(Js);
}

void ProjectSettingsExport::csEnabledClicked(bool)
{
    setFamilyEnabled(CsGeneric);
}

void ProjectSettingsExport::unityEnabledClicked(bool)
{
    setFamilyEnabled(CsUnity);
}

void ProjectSettingsExport::gpu33EnabledClicked(bool)
{
    setFamilyEnabled(Gpu33);
}

void ProjectSettingsExport::jsExportTypeUmd(bool)
{
    setExportType(Plm::Js::V1_0::ExportSettings::Umd);
}

void ProjectSettingsExport::jsExportTypeXhr(bool)
{
    setExportType(Plm::Js::V1_0::ExportSettings::Xhr);
}

void ProjectSettingsExport::jsExportTypeEs6(bool)
{
    setExportType(Plm::Js::V1_0::ExportSettings::Es6);
}

void ProjectSettingsExport::jsPostExportCmdEnabledClicked(bool enabled)
{
    setPostExportCmdEnabled(Js, enabled);
}

void ProjectSettingsExport::csPostExportCmdEnabledClicked(bool enabled)
{
    setPostExportCmdEnabled(CsGeneric, enabled);
}

void ProjectSettingsExport::unityPostExportCmdEnabledClicked(bool enabled)
{
    setPostExportCmdEnabled(CsUnity, enabled);
}

// Qt lets a slot take fewer arguments than its signal, so the new text is dropped here and read
// from the field.
void ProjectSettingsExport::jsPostExportCmdChanged()
{
    setPostExportCmd(Js);
}

void ProjectSettingsExport::csPostExportCmdChanged()
{
    setPostExportCmd(CsGeneric);
}

void ProjectSettingsExport::unityPostExportCmdChanged()
{
    setPostExportCmd(CsUnity);
}

void ProjectSettingsExport::jsTexturesEnabledClicked(bool enabled)
{
    setTexturesEnabled(Js, enabled);
}

void ProjectSettingsExport::csTexturesEnabledClicked(bool enabled)
{
    setTexturesEnabled(CsGeneric, enabled);
}

void ProjectSettingsExport::unityTexturesEnabledClicked(bool enabled)
{
    setTexturesEnabled(CsUnity, enabled);
}

void ProjectSettingsExport::jsTexturesDirClicked(bool)
{
    chooseTexturesDirectory(Js);
}

void ProjectSettingsExport::csTexturesDirClicked(bool)
{
    chooseTexturesDirectory(CsGeneric);
}

void ProjectSettingsExport::unityTexturesDirClicked(bool)
{
    chooseTexturesDirectory(CsUnity);
}

// No reload follows, so after 2.7 is entered the entry holds 2 while the box is left alone until
// the next load.
void ProjectSettingsExport::jsCapacityScaleChanged(double value)
{
    setCapacityScale(Js, value);
}

void ProjectSettingsExport::csCapacityScaleChanged(double value)
{
    setCapacityScale(CsGeneric, value);
}

void ProjectSettingsExport::unityCapacityScaleChanged(double value)
{
    setCapacityScale(CsUnity, value);
}

} // namespace Ple

#include "moc_project_settings_export.cpp"
