/*
 * Ties a form of two folder paths and an auto-refresh check box to a project's settings object. A
 * folder button's slot asks for a directory, stores it in the settings and then refills the whole
 * form from them, so the fields show what the settings hold and not what the dialog returned. The
 * settings pointer is used unchecked from the constructor on, so it must not be null and must
 * outlive the widget's use of it.
 */
#include "common/project_dialogs/project_settings_folders.h"

#include "common/project_dialogs/path_text.h"

#include "particle_layout_model/project/project_settings.h"
#include "qt_ext/path_prompts.h"
#include "qt_ext/qt_ext_signals.h"

#include "ui_project_settings_folders.h"

namespace Ple {

ProjectSettingsFolders::ProjectSettingsFolders(QWidget* parent, Plm::ProjectSettings* settings)
    : QWidget(parent)
    , settings_(settings)
    , ui_(std::make_unique<Ui::ProjectSettingsFolders>())
{
    ui_->setupUi(this);
    // Named by their groups' titles, which a screen reader would otherwise give both field and button.
    ui_->resourcesPathEdit_->setAccessibleName(ui_->groupBox->title());
    ui_->resourcesDirButton_->setAccessibleName(tr("Choose the %1").arg(ui_->groupBox->title().toLower()));
    ui_->texturesPathEdit_->setAccessibleName(ui_->groupBox_2->title());
    ui_->texturesDirButton_->setAccessibleName(tr("Choose the %1").arg(ui_->groupBox_2->title().toLower()));
    QT_CHECKED_CONNECT(ui_->resourcesDirButton_, SIGNAL(clicked(bool)), this, SLOT(dirResourcesClicked(bool)));
    QT_CHECKED_CONNECT(ui_->texturesDirButton_, SIGNAL(clicked(bool)), this, SLOT(dirTexturesClicked(bool)));
    // toggled also fires when loadFromSettings() changes the box, which then writes back the value
    // just read.
    connect(ui_->autoRefreshCheckBox_, &QCheckBox::toggled, this,
            [this](bool checked) { settings_->setAutoRefresh(checked); });
    loadFromSettings();
}

// Defined here because the unique_ptr needs the complete Ui class to delete it; the header only
// declares that class.
ProjectSettingsFolders::~ProjectSettingsFolders() = default;

void ProjectSettingsFolders::loadFromSettings()
{
    ui_->projectDir->setText(nativePathText(settings_->projectDir()));
    ui_->resourcesPathEdit_->setText(displayPath(settings_->resourcesPath()));
    ui_->texturesPathEdit_->setText(displayPath(settings_->texturesPath()));
    ui_->autoRefreshCheckBox_->setChecked(settings_->autoRefresh());
}

void ProjectSettingsFolders::dirResourcesClicked(bool)
{
    // An empty result leaves both the settings and the fields untouched.
    if (auto path = utils::askDirectoryPath(this, tr("Select source effects directory"), settings_->resourcesDir(),
                                            settings_->projectDir())) {
        // The path is moved from here, so the field is refilled from the settings.
        settings_->setResourcesPath(std::move(*path));
        loadFromSettings();
    }
}

void ProjectSettingsFolders::dirTexturesClicked(bool)
{
    if (auto path = utils::askDirectoryPath(this, tr("Select textures directory"), settings_->texturesDir(),
                                            settings_->projectDir())) {
        settings_->setTexturesPath(std::move(*path));
        loadFromSettings();
    }
}

void ProjectSettingsFolders::showEvent(QShowEvent* event)
{
    loadFromSettings();
    QWidget::showEvent(event);
}

} // namespace Ple

#include "moc_project_settings_folders.cpp"
