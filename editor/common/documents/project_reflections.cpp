#include "common/documents/project.h"

#include "common/documents/auto_refresh_handler.h"
#include "common/documents/project_steps.h"

#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"

namespace Ple {

using ProjectSteps::withHeldPath;
using ProjectSteps::withHoldBit;

// ---------------------------------------------------------------------------------------------
// Reflections

void Project::syncReflectionsAt(const boost::filesystem::path& path)
{
    // The resource in step with its sources, then everything loaded that reflects it.
    model_->syncReflectionsAt(path);
    model_->syncHandlerStates();
    model_->updateDependents(path);
}

void Project::separateResources(const std::vector<boost::filesystem::path>& paths)
{
    if (!model_) {
        return;
    }
    Plm::Project& model = *model_;
    bool ran = false;
    withHoldBit(model, [&](uint32_t bit) {
        ran = true;
        for (const boost::filesystem::path& path : paths) {
            if (!model.findHandler(path)) {
                continue;
            }
            withHeldPath(model, path, bit, [&] {
                model.separateFromReflectionsAt(path);
                pushHistoryState(path);
            });
        }
    });
    if (ran) {
        updateAllWindowsThen({});
    }
}

void Project::reflectSystemToFolder(const boost::filesystem::path& effectPath, const boost::filesystem::path& folderPath)
{
    if (!model_ || !model_->rootFolder().findFolder(folderPath) || !model_->findHandler(effectPath)) {
        return;
    }
    Plm::Project& model = *model_;
    withHoldBit(model, [&](uint32_t bit) {
        withHeldPath(model, effectPath, bit, [&] {
            const std::shared_ptr<Plm::ProjectResourceHandler> handler = model.findHandler(effectPath);
            Plm::ProjectResourceSystem* effect =
                handler && handler->resource() ? handler->resource()->asSystemResource() : nullptr;
            if (effect) {
                const auto suspended = autoRefreshHandler_->scopedSuspension();
                model.createReflectedSystem(folderPath, effect->system());
            }
        });
    });
    model.rescan();
    updateAllWindowsThen({});
}

} // namespace Ple
