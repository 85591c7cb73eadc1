/*
 * Builds the rows of one emitter and keeps them in step with a model that can change outside the
 * panel. The rows work through changers built on resolver(), so none of them is handed a fixed
 * Emitter pointer. initPropertiesImpl creates the rows and fills the row pointers, and
 * deinitPropertiesImpl drops them again. Two paths lead to the same helpers: the change handlers
 * after an edit in a row, and updateProperties after a change made elsewhere. rebuildMaxAgeProp
 * decides whether the age row exists, and updateSystemDependentRows decides which rows can be
 * edited and what they show.
 */
#include "common/properties/editors/emitter_editor.h"

#include "common/accessors/emitter_accessor.h"
#include "common/properties/editors/editor_rows.h"
#include "common/properties/sheet/resolved_prop_changer.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"

namespace Ple::Es {

namespace {

using Plm::Emitter;
using Items = std::vector<PropertyBrowserObject::EnumItem>;

constexpr int MaxParticles = 1000000;
// Lower limit of the "Max age (sec)" row, so the range offered there starts above zero.
constexpr float MinMaxAge = 0.01f;

// These texts stay plain const char* so that they reach the RowDescription constructor that
// translates; turned into a QString first, they would be shown as they are.
const char* const StandaloneText = "<p>If standalone, in addition to attached \t\t\tinstances (if any), one instance "
                                   "of the emitter will work in the zero \t\t\tpoint of the effect. It is default "
                                   "behaviour. \t\t\t<p>Otherwise, only attached instances of emitter will work.";
const char* const MaxParticlesText = "<p>Maximum number of particles in one instance of emitter.";
const char* const SortingText = "<p>Sorting of particles in the emitter when rendering.<p>Only active when system "
                                "sorting is 'Per emitter'.";
const char* const MaxAgeText = "<p>Maximum particle age in seconds for the sorting range. Particles older than this "
                               "value are treated as the oldest.";
const char* const BlendingText = "<p>Blend mode for rendering particles in this emitter.<p>Only active when system "
                                 "blending is 'Per emitter'.";
const char* const PropagateBlendingText = "<p>When checked, all attached emitters in the tree will use this emitter's "
                                          "blending mode.<p>Only active when system blending is 'Per emitter'. Always "
                                          "enabled for GPU33 renderer.";

// The numbers must equal the integer values of Plm::ParticlesSorting: the row's changer casts the
// enumeration to int, and updateSystemDependentRows passes a cast effectiveSorting() to the same
// row.
const Items& sortingItems()
{
    // Static, because addEnumRow takes the items as a span, which does not own them.
    static const Items items{{0, "None"}, {1, "Older first"}, {2, "Younger first"}, {3, "Depth correct"}};
    return items;
}

const Items& blendingItems()
{
    static const Items items{{0, "Normal"}, {1, "Add"}, {2, "Multiply"}};
    return items;
}

// Decides whether the age row exists; "None" and "Depth correct" give false.
bool sortsByAge(Plm::ParticlesSorting sorting)
{
    return sorting == Plm::ParticlesSorting::OlderFirst || sorting == Plm::ParticlesSorting::YoungerFirst;
}

} // namespace

Editor::Editor(QObject* parent, MainWnd* mainWnd, Project* project, std::shared_ptr<EmitterAccessor> emitterAccessor)
    : ModelPropsEditor(parent, mainWnd, project)
    , emitterAccessor_(std::move(emitterAccessor))
{
}

Editor::~Editor() = default;

Emitter* Editor::emitter() const
{
    return emitterAccessor_ ? emitterAccessor_->emitter() : nullptr;
}

// Captures the shared accessor instead of this, so a changer that keeps the function also keeps
// the accessor alive and does not depend on the editor's lifetime.
std::function<Emitter*()> Editor::resolver() const
{
    return [accessor = emitterAccessor_]() -> Emitter* { return accessor ? accessor->emitter() : nullptr; };
}

bool Editor::isValid() const
{
    return emitter() != nullptr;
}

boost::optional<boost::uuids::uuid> Editor::objectRevision() const
{
    const Emitter* e = emitter();
    if (!e) {
        return boost::none;
    }
    // The greyed-out rows show what the effect decides, so the effect's revision has to be
    // followed, not just the emitter's.
    const Plm::System* effect = e->system();
    return effect ? effect->deepRevision() : e->revision();
}

bool Editor::startEditImpl()
{
    showInPanel();
    return true;
}

void Editor::initPropertiesImpl(PropertyBrowser*)
{
    if (!emitter()) {
        return;
    }
    const std::function<Emitter*()> resolve = resolver();

    // A bool row ignores the link icon and range that this short overload of addRow fills in.
    addRow(nullptr, QStringLiteral("Standalone"),
           makeResolvedChanger(resolve, &Emitter::standaloneProp, &Emitter::setStandalone), StandaloneText);
    addIntRow(nullptr, QStringLiteral("Max. num. particles"),
              makeResolvedChanger(resolve, &Emitter::maxNumParticlesProp, &Emitter::setMaxNumParticles), 0,
              MaxParticles, MaxParticlesText);
    // Must be stored before rebuildMaxAgeProp runs, which returns without adding anything while
    // there is no parent row.
    sortingRow_ = addEnumRow(nullptr, QStringLiteral("Sorting"),
                             makeResolvedChanger(resolve, &Emitter::sortingProp, &Emitter::setSorting), sortingItems(),
                             SortingText);
    rebuildMaxAgeProp();
    blendingRow_ = addEnumRow(nullptr, QStringLiteral("Blending"),
                              makeResolvedChanger(resolve, &Emitter::materialProp, &Emitter::setMaterial),
                              blendingItems(), BlendingText);
    propagateBlendingRow_ = addRow(
        nullptr, QStringLiteral("Propagate blending"),
        makeResolvedChanger(resolve, &Emitter::propagateBlendingProp, &Emitter::setPropagateBlending),
        PropagateBlendingText);

    // The rows were just created over the emitter's own values; this lays the effect's decisions
    // over them, and needs all three row pointers set.
    updateSystemDependentRows();

    // A switch from "Older first" to "Younger first" also deletes the age row and makes it anew,
    // since the rebuild does not check whether one is there already.
    setPropChangedHandler(sortingRow_, [this] {
        rebuildMaxAgeProp();
        updateSystemDependentRows();
    });
    setPropChangedHandler(blendingRow_, [this] { updateSystemDependentRows(); });
    setPropChangedHandler(propagateBlendingRow_, [this] { updateSystemDependentRows(); });
}

// Only forgets the pointers and deletes no row. The null checks in the helpers then keep a late
// call from touching rows that are gone.
void Editor::deinitPropertiesImpl()
{
    sortingRow_ = nullptr;
    propagateBlendingRow_ = nullptr;
    blendingRow_ = nullptr;
    maxAgeRows_.clear();
}

void Editor::updateProperties()
{
    // Has to come first: it re-reads the emitter's own values into the rows, and
    // updateSystemDependentRows below then puts the effective values back into the greyed-out
    // ones.
    ModelPropsEditor::updateProperties();
    const Emitter* e = emitter();
    if (!e || !browser()) {
        return;
    }
    // Undo, redo and reloads change the sorting without the row's change handler.
    if (sortingRow_ && sortsByAge(e->sorting()) == maxAgeRows_.empty()) {
        // Equal flags mean a mismatch. Age sorting (true) with an empty list (true) adds the row;
        // "None" (false) with a row present (empty is false) drops it. In the other two cases the
        // row is left alone.
        rebuildMaxAgeProp();
    }
    updateSystemDependentRows();
}

void Editor::rebuildMaxAgeProp()
{
    // Deleting first means that repeated calls leave one age row at most, and that the early
    // return below doubles as the removal.
    deleteRows(*this, maxAgeRows_);
    const Emitter* e = emitter();
    if (!e || !sortingRow_ || !sortsByAge(e->sorting())) {
        return;
    }
    maxAgeRows_.push_back(
        addRow(sortingRow_, QStringLiteral("Max age (sec)"),
               makeResolvedChanger(resolver(), &Emitter::maxAgeSortingProp, &Emitter::setMaxAgeSorting),
               LinkIcon::Without, Range{MinMaxAge, MaxFloat}, MaxAgeText));
}

void Editor::updateSystemDependentRows()
{
    const Emitter* e = emitter();
    // Without an effect there are no modes to follow, so the rows keep their present state and
    // values.
    const Plm::System* effect = e ? e->system() : nullptr;
    if (!effect) {
        return;
    }
    const bool perEmitterSorting = effect->sorting() == Plm::SystemSorting::PerEmitter;
    const bool perEmitterBlending = effect->blending() == Plm::SystemBlending::PerEmitter;
    // A row the emitter decides is re-read; elsewhere it shows the effect's decision.
    const auto showDecided = [this](QtProperty* row, bool perEmitter, int effective) {
        if (!row) {
            return;
        }
        // For example, with the effect's sorting at PerEmitter the row is enabled and re-read
        // through its changer; with any other mode it is disabled and takes the effective value
        // passed in.
        setPropEnabled(row, perEmitter);
        if (perEmitter) {
            updateProp(row);
        } else {
            setEnumPropValue(row, effective);
        }
    };
    showDecided(sortingRow_, perEmitterSorting, static_cast<int>(e->effectiveSorting()));
    showDecided(blendingRow_, perEmitterBlending, static_cast<int>(e->effectiveMaterial()));
    if (propagateBlendingRow_) {
        const bool propagates = e->propagateBlendingToAttached();
        // In this branch the effect's blending mode is not consulted: the row shows
        // propagateBlendingToAttached() and can be edited only while that is false.
        if (previewUsesGpu33()) {
            setPropEnabled(propagateBlendingRow_, !propagates);
            setBoolPropValue(propagateBlendingRow_, propagates);
        } else {
            setPropEnabled(propagateBlendingRow_, perEmitterBlending);
            if (perEmitterBlending) {
                updateProp(propagateBlendingRow_);
            } else {
                // Shows the propagation in effect, which need not be the flag stored in the
                // emitter.
                setBoolPropValue(propagateBlendingRow_, propagates);
            }
        }
    }
}

} // namespace Ple::Es

#include "moc_emitter_editor.cpp"
