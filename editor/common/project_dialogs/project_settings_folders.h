#pragma once

#include <QWidget>

#include <memory>

namespace Plm {
class ProjectSettings;
}

namespace Ui {
class ProjectSettingsFolders;
}

namespace Ple {

// The "Folders" tab: the project's base folder, its effects and textures folders and whether it
// follows changes on disk, edited in place in a settings object the tab does not own. Every
// field is read back from the settings after each change and each time the tab is shown.
class ProjectSettingsFolders : public QWidget {
    Q_OBJECT

public:
    ProjectSettingsFolders(QWidget* parent, Plm::ProjectSettings* settings);
    ~ProjectSettingsFolders() override;

    // Fills every field from the settings.
    void loadFromSettings();

public Q_SLOTS:
    // Let the user choose the effects / textures folder, kept relative to the base folder when
    // the user wants it so.
    void dirResourcesClicked(bool);
    void dirTexturesClicked(bool);

protected:
    void showEvent(QShowEvent* event) override;

private:
    Plm::ProjectSettings* settings_;
    std::unique_ptr<Ui::ProjectSettingsFolders> ui_;
};

} // namespace Ple
