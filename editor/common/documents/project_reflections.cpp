/*
 * Creates reflections of emitters, blocks and whole systems, brings them in line with their
 * sources and cuts them loose again. The methods that create them take a hold on the resource
 * first and look up its objects inside it, so pointers into the effect stay within that scope and
 * callbacks receive ids. Edits to single items end in finishItemEdit, while work on whole
 * resources or folders ends with an update of all windows. Unknown paths and ids are skipped or
 * end the call quietly.
 */
#include "common/documents/project.h"

#include "common/documents/auto_refresh_handler.h"
#include "common/documents/project_steps.h"

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"

namespace Ple {

using ProjectSteps::loadedEffect;
using ProjectSteps::loadedResource;
using ProjectSteps::withHeldResource;
using ProjectSteps::withHoldBit;

namespace {

// The mean scheme position of the function blocks among the sources; (0, 0) without any.
glm::vec2 centreOf(const Plm::ProjectResource& resource, const std::vector<boost::uuids::uuid>& sourceIds)
{
    // Ids that are not found and blocks of other kinds do not count. Function blocks at (0, 0) and
    // (100, 40) give (50, 20).
    glm::vec2 sum(0.0f);
    int count = 0;
    for (const boost::uuids::uuid& id : sourceIds) {
        const Plm::Block* block = resource.findBlock(id);
        if (const Plm::BlockFunc* func = block ? block->asFunc() : nullptr) {
            sum += func->position();
            ++count;
        }
    }
    return count ? sum / float(count) : glm::vec2(0.0f);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Reflections

void Project::syncReflections(const boost::filesystem::path& path)
{
    if (!model_) {
        return;
    }
    // The resource in step with its sources, then everything loaded that reflects it.
    model_->syncReflectionsAt(path);
    model_->syncHandlerStates();
    model_->updateDependents(path);
}

// Adds to the effect an emitter that reflects the one in the system resource, placed at the
// position of the emitter named by before. If before is none or unknown, it stays last. When any
// lookup fails, nothing is edited and the callback is not called.
void Project::reflectSystemResource(const boost::filesystem::path& path, const Uuid& sourceId,
                                    const boost::optional<Uuid>& before, const IdCallback& callback)
{
    if (!model_ || !model_->findHandler(path)) {
        return;
    }
    Plm::Project& model = *model_;
    withHeldResource(model, path, [&] {
        Plm::System* effect = loadedEffect(model, path);
        Plm::SystemResource* item = effect ? effect->findSystemResource(sourceId) : nullptr;
        Plm::SystemResourceEmitter* source = item ? item->asEmitterResource() : nullptr;
        Plm::Emitter* reflection = source ? effect->addEmitterReflection(source->emitter()) : nullptr;
        if (!reflection) {
            return;
        }
        // Read before the move and the end of the edit, so the callback does not depend on the
        // pointer still being good.
        const Uuid id = reflection->id();
        // The new reflection is the last emitter, hence size minus one. With three emitters and
        // before at index 1, the addition makes four and the move goes from 3 to 1.
        if (const boost::optional<uint32_t> target = before ? effect->emitters().find(*before) : boost::none) {
            effect->moveEmitter(effect->emitters().size() - 1, target);
        }
        finishItemEdit(path);
        if (callback) {
            callback(id);
        }
    });
}

void Project::reflectBlockInEmitter(const boost::filesystem::path& path, const std::vector<Uuid>& sourceIds,
                                    const Uuid& targetEmitterId, const boost::optional<glm::vec2>& position,
                                    const IdsCallback& callback)
{
    if (!model_ || !model_->findHandler(path)) {
        return;
    }
    Plm::Project& model = *model_;
    bool held = false;
    std::vector<Uuid> reflected;
    withHeldResource(model, path, [&] {
        Plm::ProjectResource* resource = loadedResource(model, path);
        Plm::Emitter* target = resource ? resource->findEmitter(targetEmitterId) : nullptr;
        if (!target) {
            return;
        }
        // Set once the target emitter is found. From here on the callback runs even if no source
        // could be reflected, with an empty list; without a target it does not run.
        held = true;
        // The reflections keep the layout of their sources, centred on the position.
        const glm::vec2 centre = centreOf(*resource, sourceIds);
        for (const Uuid& id : sourceIds) {
            const Plm::Block* source = resource->findBlock(id);
            Plm::Block* reflection = source ? target->addReflectionOf(*source) : nullptr;
            // One source that cannot be reflected does not stop the others. The list of new ids
            // may thus be shorter than the sources and cannot be matched to them by index.
            if (!reflection) {
                continue;
            }
            reflected.push_back(reflection->id());
            Plm::BlockFunc* func = position ? reflection->asFunc() : nullptr;
            if (func && source->asFunc()) {
                // For sources at (0, 0) and (100, 40) the centre is (50, 20); a position of (200,
                // 200) puts their reflections at (150, 180) and (250, 220), with the same distance
                // between them.
                func->setPosition(*position + source->asFunc()->position() - centre);
                reflection->touchUnchanged();
            }
        }
        finishItemEdit(path);
    });
    // Called after the hold has ended, unlike the callback in reflectSystemResource, which runs
    // inside it.
    if (held && callback) {
        callback(reflected);
    }
}

void Project::separateFromReflection(const boost::filesystem::path& path, const std::vector<Uuid>& ids)
{
    if (!model_) {
        return;
    }
    Plm::ProjectResource* resource = loadedResource(*model_, path);
    if (!resource) {
        return;
    }
    for (const Uuid& id : ids) {
        // An id is tried as an emitter first and as a block only if no emitter has it; one that is
        // neither is passed over.
        if (Plm::Emitter* emitter = resource->findEmitter(id)) {
            emitter->separate();
        } else if (Plm::Block* block = resource->findBlock(id)) {
            block->clearReflSource();
        }
    }
    // Ends the edit once for all the ids together.
    finishItemEdit(path);
}

void Project::separateResources(const std::vector<boost::filesystem::path>& paths)
{
    if (!model_) {
        return;
    }
    Plm::Project& model = *model_;
    // Stays false if withHoldBit returns without running the function; the windows are then left
    // alone.
    bool ran = false;
    withHoldBit(model, [&](uint32_t bit) {
        ran = true;
        for (const boost::filesystem::path& path : paths) {
            if (!model.findHandler(path)) {
                continue;
            }
            // Lasts for one turn of the loop, covering both the separation and the history state
            // of this resource. The bit is shared by all the paths.
            const Plm::HeldPath hold(model, path, bit);
            model.separateFromReflectionsAt(path);
            pushHistoryState(path);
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
        const Plm::HeldPath hold(model, effectPath, bit);
        // Looked up again under the hold, and its resource tested, since the check at the top only
        // showed that a handler existed then.
        const std::shared_ptr<Plm::ProjectResourceHandler> handler = model.findHandler(effectPath);
        Plm::ProjectResourceSystem* effect =
            handler && handler->resource() ? handler->resource()->asSystemResource() : nullptr;
        if (effect) {
            // Keeps the automatic refresh from reacting to the editor's own new file. It ends with
            // this block, before the rescan below.
            const auto suspended = autoRefreshHandler_->scopedSuspension();
            model.createReflectedSystem(folderPath, effect->system());
        }
    });
    // Runs whether or not a system was created.
    model.rescan();
    updateAllWindowsThen({});
}

} // namespace Ple
