#pragma once

#include <boost/filesystem/path.hpp>

#include <QWidget>

#include <memory>

class QLabel;

namespace Plm {
class ProjectSettings;
}

namespace Ui {
class CreateProjectLocation;
}

namespace Ple {

// The first page of the create-project wizard: the folder of the new project (the settings'
// project folder, chosen in a folder dialog) and the project file's name.
class CreateProjectLocation : public QWidget {
    Q_OBJECT

public:
    CreateProjectLocation(QWidget* parent, Plm::ProjectSettings* settings);
    ~CreateProjectLocation() override;

    // The typed name with its extension replaced by ".cvproj" ("Effects.old" gives
    // "Effects.cvproj"; a name without one gets it appended).
    boost::filesystem::path fileName() const;
    // Whether the name makes a visible file directly in the folder: no path separator, and
    // something before ".cvproj".
    bool hasValidName() const;
    // Why the name makes no project file, in words shown under the field (and given to the field
    // and the wizard's buttons as their description); empty for a valid name.
    QString nameProblem() const;
    // Shows the settings' project folder.
    void updateFolder();

Q_SIGNALS:
    void nameChanged();

public Q_SLOTS:
    // Lets the user choose the project folder; a cancelled dialog changes nothing.
    void onFolderButton();

private:
    void showNameProblem();

    Plm::ProjectSettings* settings_;
    std::unique_ptr<Ui::CreateProjectLocation> ui_;
    QLabel* nameProblem_ = nullptr;
};

} // namespace Ple
