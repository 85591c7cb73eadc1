#pragma once

#include "common/project_api/project_backend.h"

#include <QDialog>
#include <QList>

#include <memory>

namespace Plm {
class ProjectSettings;
}

namespace Ui {
class CreateProject;
class CreateProjectExportHeader;
class CreateProjectFoldersHeader;
class CreateProjectPreviewHeader;
} // namespace Ui

namespace Ple {

class CreateProjectLocation;

// The wizard that describes a new project on four pages that slide in turn: the project's folder
// and file name, then the Folders, Preview and Export tabs of the project settings over the
// wizard's own settings. It writes nothing to disk: Create accepts it, and its caller creates the
// project from projectFilePath and projectSettings.
class DialogCreateProject : public QDialog, public ICreateProjectDialog {
    Q_OBJECT

public:
    static constexpr int PageCount = 4;
    static constexpr int SlideMs = 400;

    explicit DialogCreateProject(QWidget* parent);
    ~DialogCreateProject() override;

    // The settings' project folder joined with the location page's file name.
    boost::filesystem::path projectFilePath() const override;
    // A copy of the edited settings, owned by the caller.
    std::unique_ptr<IProjectSettings> projectSettings() const override;
    QDialog* dialog() override { return this; }

    // The settings the pages edit.
    const Plm::ProjectSettings& settings() const { return *settings_; }
    int currentPage() const { return currentPage_; }
    QWidget* page(int index) const { return pages_.value(index); }

    bool eventFilter(QObject* watched, QEvent* event) override;

public Q_SLOTS:
    void onBack();
    void onCancel();
    void onNext();
    void onCreate();

private:
    // Slides the current page out and the page at index in, then shows the buttons of that page.
    void showPage(int index);
    void slide(QWidget* page, const QPoint& from, const QPoint& to, bool hideWhenDone);
    void updateButtons();
    // Whether the project file may be written: asks before overwriting what exists there.
    bool confirmTarget();

    std::unique_ptr<Plm::ProjectSettings> settings_;
    std::unique_ptr<Ui::CreateProject> ui_;
    std::unique_ptr<Ui::CreateProjectFoldersHeader> foldersHeader_;
    std::unique_ptr<Ui::CreateProjectPreviewHeader> previewHeader_;
    std::unique_ptr<Ui::CreateProjectExportHeader> exportHeader_;
    CreateProjectLocation* location_ = nullptr;
    QList<QWidget*> pages_;
    bool pageShown_ = false;
    int currentPage_ = 0;
};

} // namespace Ple
