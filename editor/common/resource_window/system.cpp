/*
 * Binds an open effect to what the user sees of it: its emitters' scenes, the tree, the selection
 * and the export results. The constructor selects the first listed emitter, builds the tree and
 * publishes the compile result the project has cached, if there is one. From then on syncWithModel
 * compares the effect's revision with the cached one and repairs scenes and selection before it
 * refreshes the views. Scenes are made in ensureScene alone, which hands each new one the
 * compilers updateValidation gathered last. saveUiState and loadUiState go through the same fields
 * in the same order, so a change to one needs the matching change in the other.
 */
#include "common/resource_window/system.h"

#include "common/accessors/emitter_accessor.h"
#include "common/accessors/system_accessor.h"
#include "common/documents/project.h"
#include "common/documents/project_windows.h"
#include "common/resource_window/resource_wnd.h"
#include "common/resource_window/tree.h"
#include "common/scheme/emitter.h"
#include "common/shell/main_wnd.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/system_export_compiler.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace Ple {

namespace {

// The emitter of the id when the effect lists the id and resolves it.
Plm::Emitter* listedEmitter(const Plm::System& effect, const boost::uuids::uuid& id)
{
    return effect.emitters().contains(id) ? effect.findEmitter(id) : nullptr;
}

} // namespace

System::System(ResourceWnd* wnd, Project* project, std::shared_ptr<SystemAccessor> accessor)
    : wnd_(wnd)
    , project_(project)
    , accessor_(std::move(accessor))
{
    // Without an effect the selection and the cached revision both stay empty, so the first
    // syncWithModel that does reach an effect treats its revision as new.
    const Plm::System* effect = system();
    if (effect) {
        cachedRevision_ = effect->revision();
        if (!effect->emitters().empty()) {
            selection_ = Selection{effect->emitters().at(0), 0};
            ensureScene(selection_->id);
        }
    }
    tree_ = new Sw::Tree(this);
    wnd_->addContentWidget(tree_);
    if (selection_) {
        tree_->selectRow(selection_->id);
    }
    // Without a project or its cache there is no compile result, and updateValidation then
    // publishes an empty list. The tree must exist by that call, which uses it without a null
    // check.
    if (CompileCache* cache = project_ ? project_->compileCache() : nullptr) {
        compiled_ = cache->compiledEffect(resourcePath());
    }
    updateValidation();
}

System::~System()
{
    // The tree leaves the window first and is deleted last, by hand, because tree_ is a plain
    // pointer. The scenes were made with a pointer to this object, so they are released while it
    // is still whole.
    wnd_->removeContentWidget(tree_);
    compiled_.reset();
    scenes_.clear();
    selection_.reset();
    cachedRevision_.reset();
    accessor_.reset();
    delete tree_;
}

Plm::System* System::system() const
{
    return accessor_ ? accessor_->system() : nullptr;
}

const boost::filesystem::path& System::resourcePath() const
{
    // The result is a reference, so the empty path has to outlive the call.
    static const boost::filesystem::path none;
    return accessor_ ? accessor_->resourcePath() : none;
}

Emitter* System::ensureScene(const Uuid& id)
{
    if (Emitter* known = scene(id)) {
        return known;
    }
    const Plm::System* effect = system();
    const Plm::ProjectResource* resource = effect ? effect->resource() : nullptr;
    Plm::ProjectResourceHandler* owner = resource ? resource->handler() : nullptr;
    // The accessor needs shared ownership, but the resource gives a plain pointer. Locking the
    // weak pointer yields null when no shared_ptr owns the handler, where shared_from_this would
    // throw.
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = owner ? owner->weak_from_this().lock() : nullptr;
    // An id that names no emitter gets no scene.
    if (!handler || !listedEmitter(*effect, id)) {
        return nullptr;
    }
    QWidget* parentWidget = wnd_->mainWnd() ? static_cast<QWidget*>(wnd_->mainWnd()) : wnd_;
    auto made = std::make_shared<Emitter>(parentWidget, project_, this, EmitterAccessor::create(handler, id));
    // A scene made after the last updateValidation would otherwise show no export results until
    // the next one.
    made->applyExportResults(emitterCompilers_);
    return scenes_.emplace(id, std::move(made)).first->second.get();
}

void System::syncWithModel()
{
    const Plm::System* effect = system();
    bool reselected = false;
    if (effect && (!cachedRevision_ || *cachedRevision_ != effect->revision())) {
        for (auto it = scenes_.begin(); it != scenes_.end();) {
            // erase returns the iterator after the removed entry, so the loop advances in one of
            // the two branches and never through an erased element.
            it = listedEmitter(*effect, it->first) ? std::next(it) : scenes_.erase(it);
        }
        // Stored before emitterSelected goes out, so a receiver that calls syncWithModel again
        // finds the revision unchanged and does not repeat the repair.
        cachedRevision_ = effect->revision();
        if (selection_) {
            const Plm::IdList<Plm::Emitter>& emitters = effect->emitters();
            if (listedEmitter(*effect, selection_->id)) {
                // The id stays the same but its place may have moved, and the place is what picks
                // the neighbour if this emitter goes later.
                selection_->index = emitters.indexOf(selection_->id);
            } else {
                // The emitter before the gone one takes its place; the first one for the first two.
                if (!emitters.empty()) {
                    // With four emitters and the one at index 2 removed, three remain: min(3, 2)
                    // is 2, so index 1 is taken. With index 0 removed, max(1, 0) - 1 gives 0;
                    // taking the maximum before subtracting keeps the unsigned value from
                    // wrapping. With index 5 and only two left, the last one, index 1, is taken.
                    const uint32_t k = std::min(emitters.size(), selection_->index);
                    const uint32_t index = std::max<uint32_t>(1, k) - 1;
                    selection_ = Selection{emitters.at(index), index};
                    ensureScene(selection_->id);
                } else {
                    selection_.reset();
                }
                reselected = true;
                // When the effect has no emitters left this announces null.
                Q_EMIT emitterSelected(selectedEmitter());
            }
        }
    }
    // Runs on every call, also when the effect's revision is unchanged.
    for (const auto& [id, scene] : scenes_) {
        scene->syncWithModel();
    }
    tree_->refresh();
    if (reselected && selection_) {
        tree_->selectRow(selection_->id);
    }
}

Emitter* System::scene(const Uuid& id) const
{
    const auto found = scenes_.find(id);
    return found != scenes_.end() ? found->second.get() : nullptr;
}

Emitter* System::listedScene(const Uuid& id) const
{
    // A scene can outlast its emitter until the next syncWithModel, so the effect is asked first
    // and a leftover scene is not handed out.
    const Plm::System* effect = system();
    return effect && listedEmitter(*effect, id) ? scene(id) : nullptr;
}

Emitter* System::selectedEmitter() const
{
    return selection_ ? listedScene(selection_->id) : nullptr;
}

boost::optional<System::Uuid> System::selectedEmitterId() const
{
    if (!selection_) {
        return boost::none;
    }
    return selection_->id;
}

void System::selectEmitter(const Uuid& id)
{
    const Plm::System* effect = system();
    if (!effect) {
        return;
    }
    Plm::SystemResource* item = effect->findSystemResource(id);
    if (effect->blockResources().contains(id) && item && item->asBlockResource()) {
        return;
    }
    // The selection is stored before the signal, so a receiver that asks selectedEmitter already
    // gets the new one.
    selection_ = Selection{id, effect->emitters().indexOf(id)};
    Q_EMIT emitterSelected(ensureScene(id));
}

void System::updateValidation()
{
    boost::optional<IProjectWnd::ExportCompilers> results = compiled_ ? compiled_->exportCompilers() : boost::none;
    // No result becomes an empty list that is still passed on, which replaces what the tree and
    // the project window were given before.
    const IProjectWnd::ExportCompilers compilers = results ? std::move(*results) : IProjectWnd::ExportCompilers();
    tree_->setExportCompilers(compilers);
    if (IProjectWnd* projectWnd = project_ ? project_->projectWindow() : nullptr) {
        projectWnd->setExportCompilers(resourcePath(), compilers);
    }
    emitterCompilers_.clear();
    for (const std::shared_ptr<Plm::SystemExportCompiler>& compiler : compilers) {
        if (compiler) {
            for (std::shared_ptr<Plm::EmitterExportCompilerBase>& failed : compiler->failedEmitterCompilers()) {
                emitterCompilers_.push_back(std::move(failed));
            }
            // The blocks a target runs otherwise than the preview are noted in the scheme too.
            for (std::shared_ptr<Plm::EmitterExportCompilerBase>& noted : compiler->notedEmitterCompilers()) {
                emitterCompilers_.push_back(std::move(noted));
            }
        }
    }
    for (const auto& [id, scene] : scenes_) {
        scene->applyExportResults(emitterCompilers_);
    }
}

void System::saveUiState(Sl::Saver& saver) const
{
    const Sl::SaverGroup group("system", saver, 1);
    const Plm::System* effect = system();
    Sl::saveUuid("model_id", saver, effect ? effect->id() : Uuid());
    saver.writeBool("has_selection", selection_.has_value());
    if (selection_) {
        Sl::saveUuid("selection_id", saver, selection_->id);
        saver.writeUInt32("selection_index", selection_->index);
    }
    // Counts the scenes made so far, not the effect's emitters: with five emitters of which two
    // were shown, 2 is written and two states follow.
    saver.writeUInt32("num_emitters", static_cast<uint32_t>(scenes_.size()));
    for (const auto& [id, scene] : scenes_) {
        Sl::saveUuid("emitter_id", saver, id);
        scene->saveUiState(saver);
    }
}

void System::loadUiState(Sl::Loader& loader)
{
    const Sl::LoaderGroup group(loader, 1);
    Uuid modelId{};
    // Read to get to the next field; the reads carry no field names, so their order decides what
    // each one receives.
    Sl::loadUuid(loader, modelId);
    bool hasSelection = false;
    loader.readBool(&hasSelection);
    if (!hasSelection) {
        selection_.reset();
    } else {
        Selection stored;
        Sl::loadUuid(loader, stored.id);
        loader.readUInt32(&stored.index);
        bool dropped = false;
        // Only a version 0 group has this extra flag. When it is set the stored selection is
        // discarded, though its id and index have been read by then.
        if (group.version == 0) {
            loader.readBool(&dropped);
        }
        if (dropped) {
            selection_.reset();
        } else {
            selection_ = stored;
        }
    }
    uint32_t count = 0;
    loader.readUInt32(&count);
    for (uint32_t i = 0; i < count; ++i) {
        Uuid id{};
        Sl::loadUuid(loader, id);
        if (Emitter* known = ensureScene(id)) {
            known->loadUiState(loader);
        } else {
            // The state has to be stepped over or the next id would be read from the middle of it.
            // This relies on a scene writing its state as one group.
            loader.skipGroup();
        }
    }
    if (selection_) {
        ensureScene(selection_->id);
        tree_->selectRow(selection_->id);
    }
}

void System::disconnectEmitters(QObject* receiver)
{
    for (const auto& [id, scene] : scenes_) {
        // Null for the signal and for the slot matches all of them. Scenes made after this call
        // are not affected.
        QObject::disconnect(scene.get(), nullptr, receiver, nullptr);
    }
}

} // namespace Ple

#include "moc_system.cpp"
