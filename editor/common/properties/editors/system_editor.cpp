/*
 * Builds the rows of an effect's settings and adds or removes the two child rows that depend on a
 * mode. The rows write through changers that look the effect up again, while the methods here
 * fetch it anew on each call and do nothing with it when it is null. An edit in a mode row reaches
 * rebuildFpsProp, rebuildSeedProp or onModesChanged through its handler; other changes arrive
 * through updateProperties, which compares the model with the rows present. lastSorting_ is shared
 * by both paths and holds the sorting seen last, so that onModesChanged can tell when sorting has
 * just been switched on.
 */
#include "common/properties/editors/system_editor.h"

#include "common/accessors/system_accessor.h"
#include "common/notifications/i_notifier.h"
#include "common/properties/editors/editor_rows.h"
#include "common/properties/sheet/resolved_prop_changer.h"
#include "common/shell/main_wnd.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/project/project_resource_handler.h"

namespace Ple {

namespace {

using Plm::System;
using Items = std::vector<PropertyBrowserObject::EnumItem>;

// The largest value of a 32-bit signed int, and so the top of what an integer row can hold.
constexpr int MaxSeed = 2147483647;

const char* const FixedFpsText = "Whether frame time is fixed or not for updating the effect.";
const char* const FpsText = "<p>Fixed sampling rate for the effect. The value defines how many frames per second "
                            "will be simulated. \t\t\t<p>Make this value bigger (for example 60) for fast effects.";
const char* const SeedTypeText = "<p>Type of the random generator used for the effect. \t\t\t<p>'Fixed' produces the "
                                 "same effect every time it started (or reset). \t\t\t<p>'Random' makes random effects "
                                 "every time.";
const char* const PresimTimeText = "<p>Time to skip from the start of the effect in seconds. \t\t\t<p>This time will be "
                                   "simulated anyway, but you will not see it. \t\t\t<p>Be careful! Presimulation can "
                                   "make a significant delay on the start of the effect.";
const char* const PresimFpsText = "<p>Frames per seconds parameter that will be used for effect's presimulation. And "
                                  "only for presimulation (if it is specified).";
const char* const EffectSortingText =
    "<p>Sorting mode for all emitters in the effect.<p>'None' - no sorting "
    "(fastest).<p>'Depth correct' - sort particles by depth for the camera.<p>'Per emitter' "
    "- each emitter controls its own sorting.";
const char* const EffectBlendingText =
    "<p>Blending mode for all emitters in the effect.<p>'Per emitter' - each emitter "
    "controls its own blending. When using sorted rendering, 'Per emitter' enables "
    "per-emitter draw calls.";
const char* const PerEmitterBlendingNotice =
    "Per-emitter blending will use per-emitter draw calls with sorted rendering.";

const Items& seedTypeItems()
{
    static const Items items{{0, "Fixed"}, {1, "Random"}};
    return items;
}

// The numbers must equal the integer values of the model's enumeration, since the row's changer
// casts to int. They differ from the emitter's list: "Depth correct" is 1 here and 3 there, so the
// two lists cannot be exchanged.
const Items& effectSortingItems()
{
    static const Items items{{0, "None"}, {1, "Depth correct"}, {2, "Per emitter"}};
    return items;
}

// "Per emitter" is 3 here but 2 in the sorting list.
const Items& effectBlendingItems()
{
    static const Items items{{0, "Normal"}, {1, "Add"}, {2, "Multiply"}, {3, "Per emitter"}};
    return items;
}

} // namespace

// weak_from_this().lock() gives a null pointer instead of throwing when no shared_ptr owns the
// handler. A null handler ends the same way, so the accessor is created in each case and the other
// methods use accessor_ without a check.
SystemEditor::SystemEditor(QObject* parent, MainWnd* mainWnd, Project* project,
                           Plm::ProjectResourceHandler* resourceHandler)
    : ModelPropsEditor(parent, mainWnd, project)
    , accessor_(std::make_shared<SystemAccessor>(resourceHandler ? resourceHandler->weak_from_this().lock()
                                                                 : std::shared_ptr<Plm::ProjectResourceHandler>()))
{
}

SystemEditor::~SystemEditor() = default;

System* SystemEditor::system() const
{
    return accessor_->system();
}

std::function<System*()> SystemEditor::resolver() const
{
    // Holds its own reference to the accessor, so the function stays usable independently of the
    // editor.
    return [accessor = accessor_] { return accessor->system(); };
}

bool SystemEditor::isValid() const
{
    return system() != nullptr;
}

boost::optional<boost::uuids::uuid> SystemEditor::objectRevision() const
{
    const System* effect = system();
    return effect ? boost::make_optional(effect->deepRevision()) : boost::none;
}

bool SystemEditor::startEditImpl()
{
    // The false is stored by startEdit as "not editing", so a later finishEdit returns at once and
    // leaves the panel to whatever it shows.
    if (!system() || !propertyBrowser()) {
        return false;
    }
    showInPanel();
    return true;
}

void SystemEditor::initPropertiesImpl(PropertyBrowser*)
{
    // Used only within this call; the rows get the resolver instead, because the effect object may
    // be replaced while they exist.
    const System* effect = system();
    if (!effect) {
        return;
    }
    const std::function<System*()> resolve = resolver();

    fixedFpsRow_ = addRow(nullptr, objectEditorText("Fixed update FPS"),
                          makeResolvedChanger(resolve, &System::fixedFpsProp, &System::setFixedFpsOverride),
                          FixedFpsText);
    // Needs fixedFpsRow_ set, as the new row becomes its child; the same order holds for the seed
    // row below.
    rebuildFpsProp();
    setPropChangedHandler(fixedFpsRow_, [this] { rebuildFpsProp(); });

    seedTypeRow_ = addEnumRow(nullptr, QStringLiteral("Seed type"),
                              makeResolvedChanger(resolve, &System::seedTypeProp, &System::setSeedTypeOverride),
                              seedTypeItems(), SeedTypeText);
    rebuildSeedProp();
    setPropChangedHandler(seedTypeRow_, [this] { rebuildSeedProp(); });

    addRow(nullptr, QStringLiteral("Presim. time"),
           makeResolvedChanger(resolve, &System::presimTimeProp, &System::setPresimTimeOverride), LinkIcon::Without,
           FromZero, PresimTimeText);
    // The lower limit keeps the rate above zero, whereas the presimulation time above may be
    // exactly 0.
    addRow(nullptr, QStringLiteral("Presim. FPS"),
           makeResolvedChanger(resolve, &System::presimFpsProp, &System::setPresimFpsOverride), LinkIcon::Without,
           Range{0.1f, MaxFloat}, PresimFpsText);

    sortingRow_ = addEnumRow(nullptr, QStringLiteral("Sorting"),
                             makeResolvedChanger(resolve, &System::sortingProp, &System::setSortingOverride),
                             effectSortingItems(), EffectSortingText);
    // Starting point for onModesChanged. Without it, an effect opened with "Depth correct" would
    // count as coming from the default None, and a change to "Per emitter" could raise the notice
    // wrongly.
    lastSorting_ = effect->sorting();
    setPropChangedHandler(sortingRow_, [this] { onModesChanged(); });

    blendingRow_ = addEnumRow(nullptr, QStringLiteral("Blending"),
                              makeResolvedChanger(resolve, &System::blendingProp, &System::setBlendingOverride),
                              effectBlendingItems(), EffectBlendingText);
    setPropChangedHandler(blendingRow_, [this] {
        if (blendingRow_) {
            describe(blendingRow_, EffectBlendingText);
        }
    });
}

// Forgets the rows without deleting them. With the parent pointers null, the rebuild methods add
// nothing until initPropertiesImpl has run again.
void SystemEditor::deinitPropertiesImpl()
{
    fixedFpsRow_ = nullptr;
    seedTypeRow_ = nullptr;
    sortingRow_ = nullptr;
    blendingRow_ = nullptr;
    fpsRows_.clear();
    seedRows_.clear();
}

void SystemEditor::updateProperties()
{
    ModelPropsEditor::updateProperties();
    const System* effect = system();
    if (!effect || !browser()) {
        return;
    }
    // Undo, redo and reloads change modes without the rows' change handlers.
    if (fixedFpsRow_ && effect->isFixedFps() == fpsRows_.empty()) {
        // Reached when mode and row disagree: fixed rate on (true) with no row (empty is true)
        // adds it, fixed rate off (false) with a row present (empty is false) removes it.
        rebuildFpsProp();
    }
    // The same test for the seed: Fixed without a row, or another type with one, leads to a
    // rebuild.
    const bool fixedSeed = effect->seedType() == Ps::EnumSystemSeedType::Fixed;
    if (seedTypeRow_ && fixedSeed == seedRows_.empty()) {
        rebuildSeedProp();
    }
    // Keeps the comparison in onModesChanged current. After an undo from "Depth correct" to
    // "None", for example, the next change of sorting is measured from None.
    lastSorting_ = effect->sorting();
}

void SystemEditor::rebuildFpsProp()
{
    // Runs before the checks, so turning the fixed rate off removes the row, and a repeated call
    // does not add a second one.
    deleteRows(*this, fpsRows_);
    const System* effect = system();
    if (!effect || !fixedFpsRow_ || !effect->isFixedFps()) {
        return;
    }
    // The limits run from one frame in 100 seconds (0.01) to one frame per millisecond (1000),
    // which excludes a rate of zero.
    fpsRows_.push_back(addRow(fixedFpsRow_, QStringLiteral("Frames per sec."),
                              makeResolvedChanger(resolver(), &System::fpsProp, &System::setFpsOverride),
                              LinkIcon::Without, Range{0.01f, 1000.0f}, FpsText));
}

void SystemEditor::rebuildSeedProp()
{
    deleteRows(*this, seedRows_);
    const System* effect = system();
    if (!effect || !seedTypeRow_ || effect->seedType() != Ps::EnumSystemSeedType::Fixed) {
        return;
    }
    // No description is given, so the row's tool tip is left untouched.
    seedRows_.push_back(
        addIntRow(seedTypeRow_, QStringLiteral("Seed"),
                  makeResolvedChanger(resolver(), &System::fixedSeedProp, &System::setFixedSeedOverride), 0, MaxSeed));
}

void SystemEditor::onModesChanged()
{
    const System* effect = system();
    if (effect) {
        // Saved before lastSorting_ is overwritten, which happens even when there is no notifier,
        // so that tracking does not depend on one.
        const Plm::SystemSorting previous = lastSorting_;
        lastSorting_ = effect->sorting();
        INotifier* notifier = mainWnd() ? mainWnd()->notifier() : nullptr;
        // With blending at PerEmitter, going from "None" to "Depth correct" raises the notice;
        // going on from there to "Per emitter" does not, as sorting was on already.
        if (notifier && lastSorting_ != Plm::SystemSorting::None && previous == Plm::SystemSorting::None &&
            effect->blending() == Plm::SystemBlending::PerEmitter) {
            notifier->notify(INotifier::Info, INotifier::Normal, objectEditorText(PerEmitterBlendingNotice));
        }
    }
    if (sortingRow_) {
        describe(sortingRow_, EffectSortingText);
    }
    if (blendingRow_) {
        describe(blendingRow_, EffectBlendingText);
    }
}

} // namespace Ple

#include "moc_system_editor.cpp"
