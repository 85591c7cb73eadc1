#pragma once

#include <QDialog>

#include <memory>

namespace Plm {
class ProjectSettings;
}

namespace Ui {
class ProjectSettings;
}

namespace Ple {

class CommandConfirmations;
class Project;

// The settings of an open project in three tabs (Folders, Preview, Export) over a private copy;
// OK hands the copy to the project's settings change, Cancel drops it. Run it modally
// (Project::execModal) and let it go out of scope. A post-export command the user typed (one
// that differs from the project's) counts as confirmed for the project once OK is pressed.
class DialogProjectSettings : public QDialog {
    Q_OBJECT

public:
    DialogProjectSettings(Project* project, QWidget* parent, CommandConfirmations* confirmations = nullptr);
    ~DialogProjectSettings() override;

    // The copy the tabs edit.
    Plm::ProjectSettings& editedSettings() const { return *settings_; }

public Q_SLOTS:
    // Applies the copy to the project, then accepts unless the dialog has closed already.
    void okClicked();
    // Rejects unless the dialog has closed already.
    void cancelClicked();

private:
    // Confirms the enabled commands of the copy that differ from the project's.
    void confirmTypedCommands();
    // Tab goes from the page list through the page's controls, then to OK and Cancel.
    void orderTabStops();

    Project* project_;
    CommandConfirmations* confirmations_;
    std::unique_ptr<Plm::ProjectSettings> settings_;
    std::unique_ptr<Ui::ProjectSettings> ui_;
};

} // namespace Ple
