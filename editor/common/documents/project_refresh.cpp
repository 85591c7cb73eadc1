#include "common/documents/project.h"

#include "common/documents/auto_refresh_handler.h"
#include "common/documents/model_settings.h"

#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_settings.h"

namespace Ple {

// ---------------------------------------------------------------------------------------------
// Refresh from disk and settings changes

void Project::refreshProject()
{
    if (!model_) {
        return;
    }
    Plm::ProjectFolder::ScanReport report;
    const IProjectWnd* wnd = projectWindow();
    model_->refresh(report, wnd ? wnd->activeResource() : boost::none);
    updateAllWindows();
}

void Project::applyProjectSettings(const IProjectSettings& settings)
{
    if (!model_) {
        return;
    }
    const std::unique_ptr<Plm::ProjectSettings> copy = ModelSettings::toModel(&settings, model_->dir());
    model_->applySettings(*copy);
    model_->rescan();
    autoRefreshHandler_->rebuildWatchList();
    emit projectSaveStatusChanged();
    updateAllWindows();
}

} // namespace Ple
