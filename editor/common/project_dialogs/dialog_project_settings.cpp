#include "common/project_dialogs/dialog_project_settings.h"

#include "common/documents/model_settings.h"
#include "common/documents/project.h"
#include "common/project_dialogs/project_settings_export.h"
#include "common/project_dialogs/project_settings_folders.h"
#include "common/project_dialogs/project_settings_preview.h"
#include "common/services/command_confirmations.h"

#include "particle_layout_model/export/common_file_export_settings.h"

#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_settings.h"

#include "qt_ext/keys.h"

#include "ui_project_settings.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QTabBar>

namespace Ple {

namespace {

constexpr int MinimumWidth = 450;

} // namespace

DialogProjectSettings::DialogProjectSettings(Project* project, QWidget* parent, CommandConfirmations* confirmations)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , project_(project)
    , confirmations_(confirmations)
    , settings_(project->projectModel()->settings().clone())
    , ui_(std::make_unique<Ui::ProjectSettings>())
{
    ui_->setupUi(this);
    const QString fileName = QString::fromStdString(project->projectModel()->path().filename().string());
    setWindowTitle(fileName + tr(" - Project Settings"));
    setMinimumWidth(MinimumWidth);

    ui_->foldersTab->layout()->addWidget(new ProjectSettingsFolders(ui_->foldersTab, settings_.get()));
    ui_->previewTab->layout()->addWidget(new ProjectSettingsPreview(ui_->previewTab, settings_.get()));
    ui_->exportTab->setWidget(new ProjectSettingsExport(nullptr, settings_.get()));
    ui_->exportTab->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    // A container, not a stop of its own: Tab goes to its fields, which it scrolls into view.
    ui_->exportTab->setFocusPolicy(Qt::NoFocus);
    ui_->exportTab->setAccessibleName(tr("Export settings"));
    ui_->tabWidget->setCurrentIndex(0);
    ui_->tabWidget->tabBar()->setAccessibleName(tr("Settings pages"));
    orderTabStops();
    // An arrow on a check box would move the focus as Tab does, from the page's last one to OK.
    for (QCheckBox* box : ui_->tabWidget->findChildren<QCheckBox*>()) {
        QtExt::leaveArrows(*box);
    }

    connect(ui_->buttonBox_, &QDialogButtonBox::accepted, this, &DialogProjectSettings::okClicked);
    connect(ui_->buttonBox_, &QDialogButtonBox::rejected, this, &DialogProjectSettings::cancelClicked);
}

DialogProjectSettings::~DialogProjectSettings()
{
    // The tabs go before the copy they edit.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

void DialogProjectSettings::orderTabStops()
{
    // Made after the form, the pages' controls follow the button box in Qt's chain, and the box's
    // focus proxy (its first button) took Tab from the page list: OK came next, and the page's
    // controls were reached by Shift+Tab alone. The box goes to the end of the chain again, after
    // every page, as it is put back in its place.
    QDialogButtonBox* box = ui_->buttonBox_;
    auto* column = qobject_cast<QBoxLayout*>(layout());
    const int place = column ? column->indexOf(box) : -1;
    box->setParent(nullptr);
    box->setParent(this);
    if (column && place >= 0) {
        column->insertWidget(place, box);
    }
    box->show();
}

// The form's own connection of the button box has closed the dialog already when the box calls
// these; closing it again would report the end a second time.
void DialogProjectSettings::okClicked()
{
    confirmTypedCommands();
    const ModelSettings copy([this] { return settings_.get(); });
    project_->applyProjectSettings(copy);
    if (isVisible()) {
        accept();
    }
}

void DialogProjectSettings::confirmTypedCommands()
{
    if (!confirmations_) {
        return;
    }
    const Plm::Project& model = *project_->projectModel();
    const QString projectFile = QString::fromStdString(model.path().string());
    for (const auto& [id, edited] : settings_->exportSettings()) {
        const auto* typed = dynamic_cast<const Plm::CommonFileExportSettings*>(edited.get());
        if (!typed || !typed->isPostExportCmdEnabled() || typed->postExportCmd().empty()) {
            continue;
        }
        const auto* stored = dynamic_cast<const Plm::CommonFileExportSettings*>(
            model.settings().findExportSettings(id));
        if (!stored || stored->postExportCmd() != typed->postExportCmd()) {
            confirmations_->confirm(projectFile, QString::fromStdString(typed->postExportCmd()));
        }
    }
}

void DialogProjectSettings::cancelClicked()
{
    if (isVisible()) {
        reject();
    }
}

} // namespace Ple

#include "moc_dialog_project_settings.cpp"
