#pragma once

#include "common/properties/editors/model_props_editor.h"

#include "particle_layout_model/effect/effect_enums.h"

#include <functional>
#include <memory>
#include <vector>

namespace Plm {
class ProjectResourceHandler;
class System;
} // namespace Plm

namespace Ple {

class SystemAccessor;

// The editor of an effect's own settings: update rate, seed, presimulation, and the sorting and
// blending of all its emitters. "Frames per sec." and "Seed" sit under their mode rows only in the
// modes that use them. The effect is looked up through the resource handler at every use (undo,
// redo and reloads replace it), and the rows follow its deep revision.
class SystemEditor : public ModelPropsEditor {
    Q_OBJECT

public:
    // The handler is held weakly, so it must be owned by a std::shared_ptr (the project owns
    // every handler so); a handler that is gone leaves the editor without an effect.
    SystemEditor(QObject* parent, MainWnd* mainWnd, Project* project, Plm::ProjectResourceHandler* resourceHandler);
    ~SystemEditor() override;

    // Re-reads every row, then adds or drops the conditional rows whose mode changed meanwhile.
    void updateProperties() override;
    // Whether the effect can be reached.
    bool isValid() const override;
    // The effect's deep revision; none while it cannot be reached.
    boost::optional<boost::uuids::uuid> objectRevision() const override;
    void initPropertiesImpl(PropertyBrowser* browser) override;
    void deinitPropertiesImpl() override;

    // The child of "Fixed update FPS", present while the fixed update rate is on.
    void rebuildFpsProp();
    // The child of "Seed type", present while the seed type is Fixed.
    void rebuildSeedProp();
    // After an edit of "Sorting": tells when sorted rendering now meets per-emitter blending.
    void onModesChanged();

protected:
    // Refuses, showing nothing, while the handler holds no loaded effect.
    bool startEditImpl() override;

private:
    Plm::System* system() const;
    // Finds the effect at each call; the rows' changers keep it.
    std::function<Plm::System*()> resolver() const;

    std::shared_ptr<SystemAccessor> accessor_;
    QtProperty* fixedFpsRow_ = nullptr;
    std::vector<QtProperty*> fpsRows_;
    QtProperty* seedTypeRow_ = nullptr;
    std::vector<QtProperty*> seedRows_;
    QtProperty* sortingRow_ = nullptr;
    QtProperty* blendingRow_ = nullptr;
    Plm::SystemSorting lastSorting_ = Plm::SystemSorting::None;
};

} // namespace Ple
