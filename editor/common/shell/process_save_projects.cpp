#include "common/shell/process_save_projects.h"

#include "common/project_api/i_project.h"

#include <QMessageBox>

namespace Ple {

ProcessSaveProjects::ProcessSaveProjects(QObject* parent, QWidget* dialogParent)
    : QObject(parent)
    , dialogParent_(dialogParent)
{
}

void ProcessSaveProjects::start(const std::vector<IProject*>& projects)
{
    projects_.assign(projects.begin(), projects.end());
    next_ = 0;
    askNextSettings();
}

void ProcessSaveProjects::askNextSettings()
{
    while (next_ < projects_.size() && (!projects_[next_] || !projects_[next_]->hasUnsavedSettings())) {
        ++next_;
    }
    if (next_ == projects_.size()) {
        saveResources();
        return;
    }
    IProject* project = projects_[next_];
    auto* box = new QMessageBox(QMessageBox::Question, tr("Unsaved settings"),
                                tr("Project \"%1\" has unsaved settings.").arg(QString::fromStdString(project->path().stem().string())),
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, dialogParent_);
    box->setInformativeText(tr("Do you want to save them?"));
    box->setEscapeButton(QMessageBox::Cancel);
    box->setWindowModality(Qt::ApplicationModal);
    connect(box, &QMessageBox::finished, this, [this, box, project = QPointer<IProject>(project)](int) {
        box->deleteLater();
        const QMessageBox::StandardButton answer = box->standardButton(box->clickedButton());
        if (answer == QMessageBox::Yes && project) {
            // Settings that could not be written stop the close.
            if (!project->saveSettings()) {
                Q_EMIT failed();
                return;
            }
        } else if (answer != QMessageBox::No) {
            Q_EMIT failed();
            return;
        }
        ++next_;
        askNextSettings();
    });
    box->show();
}

void ProcessSaveProjects::saveResources()
{
    for (const auto& project : projects_) {
        if (project && !project->askToSaveResources(dialogParent_)) {
            Q_EMIT failed();
            return;
        }
    }
    Q_EMIT succeeded();
}

} // namespace Ple
