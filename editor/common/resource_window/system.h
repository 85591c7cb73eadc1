#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/optional/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <QObject>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Plm {
class EmitterExportCompilerBase;
class System;
} // namespace Plm

namespace Sl {
class Loader;
class Saver;
} // namespace Sl

namespace Ple {

namespace bid = boost::uuids;

class Emitter;
class ICompiledEffect;
class Project;
class ResourceWnd;
class SystemAccessor;

namespace Sw {
class Tree;
}

// An effect open in the resource window: the scheme scenes of its emitters, keyed by the emitter's
// id, each made when its emitter is first shown (or has view state) and kept in step with the effect; the effect tree, which it puts into the
// window; the selected emitter, announced with emitterSelected; the effect's part of the window's
// view state (group "system"); and the effect's export results, handed to the tree, the project
// window and every scene. It reaches the model only through its accessor. GUI thread only.
class System : public QObject {
    Q_OBJECT

public:
    using Uuid = boost::uuids::uuid;
    using Scenes = std::map<Uuid, std::shared_ptr<Emitter>>;

    // The selected emitter and its place in the effect's emitter list when it was chosen or last
    // found there.
    struct Selection {
        Uuid id;
        uint32_t index = 0;
    };

    // Makes the scenes and selects the first emitter (without announcing it), puts the tree into
    // the window and shows the effect's export results.
    System(ResourceWnd* wnd, Project* project, std::shared_ptr<SystemAccessor> accessor);
    ~System() override;

    // The model effect; null when it cannot be reached.
    Plm::System* system() const;
    const boost::filesystem::path& resourcePath() const;
    ResourceWnd* resourceWnd() const { return wnd_; }
    Project* project() const { return project_; }
    Sw::Tree* tree() const { return tree_; }

    // The scene of the listed emitter, made on first need (opening an effect of many emitters
    // builds only the shown one); null for an id that names no emitter of the effect.
    Emitter* ensureScene(const Uuid& id);
    // When the effect's revision changed: scenes of gone emitters go, the selection is found again (or replaced by a neighbour, announced). Then every scene and the tree follow.
    void syncWithModel();

    // The scene of the selection while it names an emitter of the effect; null otherwise.
    Emitter* selectedEmitter() const;
    boost::optional<Uuid> selectedEmitterId() const;
    const boost::optional<Selection>& selection() const { return selection_; }
    // Selects the emitter of the id and announces its scene (null for an id without one), also
    // when it was selected; the id of one of the effect's block resources changes nothing.
    void selectEmitter(const Uuid& id);
    // The latest export results reach the tree, the project window and every scene; none without
    // a compile result.
    void updateValidation();

    const Scenes& scenes() const { return scenes_; }
    Emitter* scene(const Uuid& id) const;

    // The group "system" (version 1).
    void saveUiState(Sl::Saver& saver) const;
    // Reads a group "system" of version 0 or 1; scenes' states of emitters without a scene are
    // skipped. Announces nothing.
    void loadUiState(Sl::Loader& loader);
    // Disconnects every signal of every scene from the receiver.
    void disconnectEmitters(QObject* receiver);

Q_SIGNALS:
    void emitterSelected(Ple::Emitter* emitter);

private:
    // The scene of the id when the effect lists and resolves the id.
    Emitter* listedScene(const Uuid& id) const;

    ResourceWnd* wnd_;
    Project* project_;
    Sw::Tree* tree_ = nullptr;
    std::shared_ptr<SystemAccessor> accessor_;
    boost::optional<Uuid> cachedRevision_;
    boost::optional<Selection> selection_;
    Scenes scenes_;
    std::shared_ptr<const ICompiledEffect> compiled_;
    // What the latest export results report of failed emitters, for scenes made later.
    std::vector<std::shared_ptr<Plm::EmitterExportCompilerBase>> emitterCompilers_;
};

} // namespace Ple
