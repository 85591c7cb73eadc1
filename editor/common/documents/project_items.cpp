/*
 * Changes the items inside one effect: adds emitters and blocks, deletes, reorders and renames
 * them. Except for deletion, which works on a resource already loaded, the edits run inside
 * withHeldResource() so that the effect is held while it is changed. An edit looks up its target
 * first and returns quietly if it is missing. One that changed something ends in finishItemEdit(),
 * so an edit without effect adds no undo step.
 */
#include "common/documents/project.h"

#include "common/documents/project_steps.h"

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/effect/effect_template.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_settings.h"

namespace Ple {

using ProjectSteps::loadedEffect;
using ProjectSteps::loadedResource;
using ProjectSteps::withHeldResource;

// ---------------------------------------------------------------------------------------------
// Edits inside one resource: reflections in line, the update pass, one undo step.

void Project::finishItemEdit(const boost::filesystem::path& path)
{
    syncReflections(path);
    updateAllWindows();
    // Comes last because pushHistoryState() reads the view from the windows, which must show the
    // edited resource by then.
    pushHistoryState(path);
}

void Project::createEmitterSystemResource(const boost::filesystem::path& path, const std::string& name,
                                          const IdCallback& callback)
{
    if (!model_ || !model_->findHandler(path)) {
        return;
    }
    Plm::Project& model = *model_;
    // Stays empty when the effect could not be loaded or refused the emitter, and the callback is
    // then not called.
    boost::optional<Uuid> created;
    withHeldResource(model, path, [&] {
        Plm::System* effect = loadedEffect(model, path);
        if (!effect) {
            return;
        }
        std::unique_ptr<Plm::Emitter> emitter = Plm::createEmitter(name, model.settings().rendererType());
        // The id is read here because the emitter is moved away in the next statement.
        const Uuid id = emitter->id();
        if (!effect->addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(emitter)))) {
            return;
        }
        created = id;
        finishItemEdit(path);
    });
    // Called after the hold has ended and the undo step is made, so the callback finds a finished
    // edit.
    if (created && callback) {
        callback(*created);
    }
}

void Project::createBlockInEmitter(const boost::filesystem::path& path, const Uuid& emitterId,
                                   std::unique_ptr<Plm::Block> block, const boost::optional<glm::vec2>& position,
                                   const IdCallback& callback)
{
    if (!model_ || !block || !model_->findHandler(path)) {
        return;
    }
    Plm::Project& model = *model_;
    boost::optional<Uuid> added;
    withHeldResource(model, path, [&] {
        Plm::System* effect = loadedEffect(model, path);
        Plm::Emitter* emitter = effect ? effect->findEmitter(emitterId) : nullptr;
        if (!emitter) {
            return;
        }
        // Moving the unique_ptr hands over ownership without moving the block, so this reference
        // still works once addBlock() has taken it. After a refusal it must not be used.
        Plm::Block& placed = *block;
        const Uuid id = placed.id();
        if (!emitter->addBlock(std::move(block))) {
            return; // an id the emitter holds already: the block is gone
        }
        // A position given for a block that is not a BlockFunc is ignored, and the block is still
        // added.
        if (Plm::BlockFunc* func = position ? placed.asFunc() : nullptr) {
            func->setPosition(*position);
            placed.touchUnchanged();
        }
        added = id;
        finishItemEdit(path);
    });
    if (added && callback) {
        callback(*added);
    }
}

// Deletes all given items as one undo step. Ids found as neither emitter nor block are passed
// over.
void Project::del(const boost::filesystem::path& path, const std::vector<Uuid>& ids)
{
    if (!model_) {
        return;
    }
    Plm::ProjectResource* resource = loadedResource(*model_, path);
    if (!resource) {
        return;
    }
    bool removed = false;
    // Each id is looked up at its turn, not beforehand, since an earlier removal in the list may
    // have taken the item with it, such as a block of a deleted emitter.
    for (const Uuid& id : ids) {
        // Emitters and blocks of a stand-alone resource have no effect to leave: they stay.
        if (Plm::Emitter* emitter = resource->findEmitter(id)) {
            if (Plm::System* effect = emitter->system()) {
                effect->removeResource(id);
                removed = true;
            }
        } else if (Plm::Block* block = resource->findBlock(id)) {
            if (block->asPositioner()) {
                continue; // every emitter keeps its positioner
            }
            // A block inside an emitter is removed through that emitter; one that belongs directly
            // to the effect is removed through the effect.
            if (Plm::Emitter* owner = block->emitter()) {
                owner->removeBlock(id);
                removed = true;
            } else if (Plm::System* effect = block->system()) {
                effect->removeResource(id);
                removed = true;
            }
        }
    }
    // If everything asked for had to stay, such as a lone positioner, the history is left
    // untouched.
    if (!removed) {
        return;
    }
    finishItemEdit(path);
}

void Project::moveEmitter(const boost::filesystem::path& path, const Uuid& emitterId,
                          const boost::optional<Uuid>& before)
{
    if (!model_ || !model_->findHandler(path)) {
        return;
    }
    Plm::Project& model = *model_;
    withHeldResource(model, path, [&] {
        Plm::System* effect = loadedEffect(model, path);
        // The id must be known both as a resource of the effect and in its emitter list; otherwise
        // nothing is moved.
        const boost::optional<uint32_t> from =
            effect && effect->findSystemResource(emitterId) ? effect->emitters().find(emitterId) : boost::none;
        if (!from) {
            return;
        }
        // Empty both when no before was given and when that emitter is not in the list. Both
        // indexes refer to the order before the move.
        const boost::optional<uint32_t> target = before ? effect->emitters().find(*before) : boost::none;
        effect->moveEmitter(*from, target);
        finishItemEdit(path);
    });
}

void Project::renameEmitter(const boost::filesystem::path& path, const Uuid& emitterId, const std::string& name)
{
    if (!model_ || !model_->findHandler(path)) {
        return;
    }
    Plm::Project& model = *model_;
    withHeldResource(model, path, [&] {
        Plm::System* effect = loadedEffect(model, path);
        Plm::SystemResource* item = effect ? effect->findSystemResource(emitterId) : nullptr;
        // An unchanged name returns here, so confirming a rename without editing adds no undo
        // step.
        if (!item || item->name() == name) {
            return;
        }
        item->rename(name);
        finishItemEdit(path);
    });
}

} // namespace Ple
