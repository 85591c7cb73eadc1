#pragma once

#include "common/properties/editors/model_props_editor.h"

#include <functional>
#include <memory>
#include <vector>

namespace Plm {
class Emitter;
} // namespace Plm

namespace Ple {

class EmitterAccessor;

namespace Es {

// The editor of an emitter's own settings: standalone flag, particle budget, sorting with the age
// range of age-based sorting, blend mode and its propagation to attached emitters. Sorting and
// blending count only where the effect leaves them to the emitters: elsewhere their rows are
// greyed out and show the values that apply. The emitter is looked up through the accessor at
// every use, and the rows follow the effect's deep revision.
class Editor : public ModelPropsEditor {
    Q_OBJECT

public:
    Editor(QObject* parent, MainWnd* mainWnd, Project* project, std::shared_ptr<EmitterAccessor> emitterAccessor);
    ~Editor() override;

    // Re-reads every row, rebuilds "Max age (sec)" when its presence changed, then the rows that
    // depend on the effect and the preview renderer.
    void updateProperties() override;
    // Whether the emitter can be reached.
    bool isValid() const override;
    // The deep revision of the emitter's effect (the emitter's own revision without an effect);
    // none while the emitter cannot be reached.
    boost::optional<boost::uuids::uuid> objectRevision() const override;
    void initPropertiesImpl(PropertyBrowser* browser) override;
    void deinitPropertiesImpl() override;

    // The child of "Sorting", present while the emitter's own sorting is age based.
    void rebuildMaxAgeProp();
    // Enables and fills Sorting, Blending and "Propagate blending" from the effect's modes and
    // the preview renderer, writing nothing to the model.
    void updateSystemDependentRows();

protected:
    // Always starts, also when the emitter is gone (the panel then shows no rows).
    bool startEditImpl() override;

private:
    Plm::Emitter* emitter() const;
    std::function<Plm::Emitter*()> resolver() const;

    std::shared_ptr<EmitterAccessor> emitterAccessor_;
    QtProperty* sortingRow_ = nullptr;
    std::vector<QtProperty*> maxAgeRows_;
    QtProperty* blendingRow_ = nullptr;
    QtProperty* propagateBlendingRow_ = nullptr;
};

} // namespace Es
} // namespace Ple
