/*
 * Puts the editor for one value on a container and swaps its inner kind widget whenever the
 * value's kind object or colour mode changes. Control runs in a loop: a click or menu choice edits
 * the model, commitEdit() passes the edit to the panel, and a later updateFromModel() brings the
 * widgets in line. The choice handlers therefore touch no widget themselves. holder_ and cachedId_
 * together record what the current kind widget was built for, and refreshing_ keeps a refresh from
 * being taken for user input. The creator must call setModel() before the form shows anything
 * useful.
 */
#include "common/guide/values/value.h"

#include "ui_value.h"

#include "common/guide/panel/emitter_guide.h"
#include "common/guide/panel/modal_runner.h"
#include "common/guide/values/value_area.h"
#include "common/guide/values/value_color.h"
#include "common/guide/values/value_custom_value.h"
#include "common/guide/values/value_emitter_property.h"
#include "common/guide/values/value_fixed.h"
#include "common/guide/values/value_graphs.h"
#include "common/guide/values/value_point_between_paths.h"
#include "common/guide/values/value_point_from_path.h"
#include "common/guide/values/value_positions.h"
#include "common/guide/values/value_radius.h"
#include "common/guide/values/value_random.h"
#include "common/widgets/widgets_list.h"

#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/values/custom_value.h"
#include "particle_layout_model/guide/values/custom_value_list.h"
#include "particle_layout_model/guide/values/value.h"
#include "particle_layout_model/guide/values/values_base.h"

#include "utils/qt_ext/qt_ext_signals.h"
#include "utils/scope/scope_guard.h"

#include <QByteArray>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <utility>

namespace Ple::Eg {

namespace {

using Plm::Eg::ValueKind;

// One line of the kind menu. Both strings are untranslated literals marked for extraction;
// typePressed() passes them through tr() while it builds the menu.
struct MenuEntry {
    ValueKind kind;
    // Splits ValueKind::Fixed into two entries, plain number and colour. An entry with this set is
    // offered just for values with three components.
    bool colour;
    const char* text;
    const char* toolTip;
};

// The kind menu's entries in menu order.
const MenuEntry MenuEntries[] = {
    {ValueKind::Fixed, false, QT_TRANSLATE_NOOP("Ple::Eg::Value", "Fixed value"),
     QT_TRANSLATE_NOOP("Ple::Eg::Value", "Constant number.")},
    {ValueKind::Fixed, true, QT_TRANSLATE_NOOP("Ple::Eg::Value", "Fixed color value"),
     QT_TRANSLATE_NOOP("Ple::Eg::Value", "Color picker for RGB value in [0;1] range.")},
    {ValueKind::Random, false, QT_TRANSLATE_NOOP("Ple::Eg::Value", "Random value"),
     QT_TRANSLATE_NOOP(
         "Ple::Eg::Value",
         "Random value in specified range. <p>You specify random range for each component of the value.")},
    {ValueKind::Curve, false, QT_TRANSLATE_NOOP("Ple::Eg::Value", "Random from graph"),
     QT_TRANSLATE_NOOP("Ple::Eg::Value",
                       "Random value is picked from a graph. <p>You specify a graph on range [0;1] by X axis. When the "
                       "value is evaluated, random point on X axis is chosen and the result will be a Y value of the "
                       "graph in that point.")},
    {ValueKind::PointFromPath, false, QT_TRANSLATE_NOOP("Ple::Eg::Value", "Point from path"),
     QT_TRANSLATE_NOOP("Ple::Eg::Value",
                       "You specify a path and a distribution on the path. <p>The resulting value will be a point on "
                       "the path accordingly to distribution chosen.")},
    {ValueKind::PointBetweenPaths, false, QT_TRANSLATE_NOOP("Ple::Eg::Value", "Point between paths"),
     QT_TRANSLATE_NOOP("Ple::Eg::Value",
                       "You specify two paths.<p>The resulting point will be between these paths. A linear "
                       "distribution will be used to choose a point along the paths as well as between them.<p>Please "
                       "note, that starting points of both paths have to be on the same side.")},
    {ValueKind::Area, false, QT_TRANSLATE_NOOP("Ple::Eg::Value", "Painted Area"),
     QT_TRANSLATE_NOOP("Ple::Eg::Value", "You draw the area for the resulting point by your mouse pointer.")},
    {ValueKind::Circle, false, QT_TRANSLATE_NOOP("Ple::Eg::Value", "Circle (Random 2D vector)"),
     QT_TRANSLATE_NOOP("Ple::Eg::Value",
                       "Random point on a circle in XY plane is picked. Z coordinate is zero. <p>You provide radius of "
                       "the circle with a value of different types. <p>For example, for random radius you will have a "
                       "ring where random range defines inner and outer radius.")},
    {ValueKind::Sphere, false, QT_TRANSLATE_NOOP("Ple::Eg::Value", "Sphere (Random 3D vector)"),
     QT_TRANSLATE_NOOP("Ple::Eg::Value",
                       "Random point on a sphere is picked. Which also can be used as a random vector. <p>You provide "
                       "radius of the sphere with a value of different tyles. <p>For example, for random radius you "
                       "will have a bubble where random range defines inner and outer radius.")},
    {ValueKind::OverParticleLife, false, QT_TRANSLATE_NOOP("Ple::Eg::Value", "Over particle life"),
     QT_TRANSLATE_NOOP("Ple::Eg::Value",
                       "Particle's life is represented as a value in range [0;1] (0 - just born, 1 - almost dead). "
                       "<p>You specify a graph in this range by X axis. The result will be Y value of the graph in the "
                       "current lifetime point of the particle.")},
    {ValueKind::OverParticleTime, false, QT_TRANSLATE_NOOP("Ple::Eg::Value", "Over particle time"),
     QT_TRANSLATE_NOOP("Ple::Eg::Value",
                       "<p>You specify a graph. X axis represents a number of seconds since particle generated. <p>The "
                       "result will be Y value on the graph in corresponding X point.")},
    {ValueKind::OverParticleSpeed, false, QT_TRANSLATE_NOOP("Ple::Eg::Value", "Over particle speed"),
     QT_TRANSLATE_NOOP("Ple::Eg::Value",
                       "<p>You specify a graph. X axis represents current speed of the particle. <p>The result will be "
                       "Y value on the graph in corresponding X point.")},
    {ValueKind::OverEmitterTime, false, QT_TRANSLATE_NOOP("Ple::Eg::Value", "Over emitter time"),
     QT_TRANSLATE_NOOP("Ple::Eg::Value",
                       "<p>You specify a graph. X axis represents a number of seconds since emitter started. <p>The "
                       "result will be Y value on the graph in corresponding X point. <p>If the emitter is attached to "
                       "a particle of another emitter, then time is counted since parent particle generated.")},
    {ValueKind::OverSystemTime, false, QT_TRANSLATE_NOOP("Ple::Eg::Value", "Over system time"),
     QT_TRANSLATE_NOOP("Ple::Eg::Value",
                       "<p>You specify a graph. X axis represents a number of seconds since effect started. <p>The "
                       "result will be Y value on the graph in corresponding X point.")},
    {ValueKind::EmitterProperty, false, QT_TRANSLATE_NOOP("Ple::Eg::Value", "Emitter property"),
     QT_TRANSLATE_NOOP("Ple::Eg::Value",
                       "The value becomes an emitter property. <p>You specify a name of the property and it's default "
                       "value. <p>This property can be accessed and changed from the programming API in the target "
                       "application. <p>Also, the property can be used to pass values from a parent emitter.")},
    {ValueKind::ParticlePosition, false, QT_TRANSLATE_NOOP("Ple::Eg::Value", "Particle position"),
     QT_TRANSLATE_NOOP("Ple::Eg::Value", "The value is the particle position. <p>Usually used in combined values.")},
    {ValueKind::EmitterPosition, false, QT_TRANSLATE_NOOP("Ple::Eg::Value", "Emitter position"),
     QT_TRANSLATE_NOOP("Ple::Eg::Value", "The value is the emitter position. <p>Usually used in combined values.")},
};

// The custom value tips stand outside the table because those entries are made at run time from
// the guide's list of custom values. They are translated there too.
const char* const OverCustomValueTip = QT_TRANSLATE_NOOP(
    "Ple::Eg::Value",
    "<p>You specify a graph. X axis represents this custom particle property. <p>The result will be Y "
    "value on the graph in corresponding X point.");
const char* const CustomValueTip = QT_TRANSLATE_NOOP(
    "Ple::Eg::Value", "The custom particle property. <p>See 'Custom particle properties' section of Emitter Guide.");

// The kinds whose editor opens the block they generate once chosen.
bool highlightsAfterChoice(ValueKind kind)
{
    // The range test depends on the order of the ValueKind enumerators: a kind inserted between
    // Curve and OverSystemTime is highlighted as well. For a kind listed here to open anything,
    // createKindWidget() must also give it an edit slot.
    return (kind >= ValueKind::Curve && kind <= ValueKind::OverSystemTime) || kind == ValueKind::PointFromPath
           || kind == ValueKind::Area || kind == ValueKind::PointBetweenPaths;
}

// Copies the raw bytes of the id into a QByteArray, a type that QVariant can carry as menu action
// data. uuidOf() is the reverse.
QByteArray uuidBytes(const boost::uuids::uuid& id)
{
    return QByteArray(reinterpret_cast<const char*>(id.data), static_cast<int>(id.size()));
}

// Bytes of any other length than an id's are not copied, and the zero-initialised id is returned
// instead.
boost::uuids::uuid uuidOf(const QByteArray& bytes)
{
    boost::uuids::uuid id{};
    if (bytes.size() == static_cast<int>(id.size())) {
        std::memcpy(id.data, bytes.constData(), id.size());
    }
    return id;
}

} // namespace

// The timer is a child of this object, so a highlight still pending when the editor is destroyed
// can't fire afterwards.
Value::Value(EmitterGuide* panel, QWidget* container, ValueLimits limits)
    : panel_(panel)
    , container_(container)
    , form_(std::make_unique<Ui_EmitterGuide_Value>())
    , limits_(std::move(limits))
{
    form_->setupUi(container_);
    highlightTimer_ = new QTimer(this);
    highlightTimer_->setObjectName(QStringLiteral("highlightTimer"));
    highlightTimer_->setSingleShot(true);
    QT_CHECKED_CONNECT(highlightTimer_, SIGNAL(timeout()), this, SLOT(onHighlightButton()));
    QT_CHECKED_CONNECT(form_->storedOnInit, SIGNAL(stateChanged(int)), this, SLOT(storedOnInitChanged(int)));
    QT_CHECKED_CONNECT(form_->type, SIGNAL(clicked()), this, SLOT(typePressed()));
}

// Defined here because the unique_ptr members need the complete types of the form and of ValueBase
// to destroy them; the header just declares both.
Value::~Value()
{
    cachedId_.reset();
    holder_.reset();
}

// Without a panel the value counts as not reflected, so its type button stays enabled.
bool Value::isReflected() const
{
    return panel_ && panel_->isEmitterReflected();
}

void Value::commitEdit() const
{
    if (panel_) {
        panel_->commitEdit();
    }
}

// A non-null model is refreshed even when it is the one already set. The null branch does not
// touch the container's visibility; that is decided in updateFromModel().
void Value::setModel(Plm::Eg::Value* model)
{
    if (model) {
        model_ = model;
        updateFromModel();
        return;
    }
    if (!model_) {
        return;
    }
    deleteChildWidgets(form_->implParent);
    holder_.reset();
    // Forgetting the id along with the holder makes the next value start from a fresh kind editor,
    // even if it is the same value set again.
    cachedId_.reset();
    model_ = nullptr;
}

void Value::updateFromModel()
{
    container_->setVisible(model_ != nullptr);
    form_->type->setEnabled(!(model_ && isReflected()));
    if (!model_) {
        return;
    }
    // The colour flag counts for the fixed kind alone, so a change of showAsColour() on a random
    // value, say, does not rebuild its editor.
    const bool colour = model_->kind() == ValueKind::Fixed && model_->showAsColour();
    // The id detects a replaced kind object, and the colour comparison detects a mode change under
    // the same id. Keeping the widget otherwise matters because a rebuild would destroy the field
    // the user is working in.
    if (holder_ && cachedId_ == model_->instanceId() && holder_->colour == colour) {
        holder_->widget->updateFromModel();
    } else {
        rebuildKindWidget();
    }

    // setChecked() emits stateChanged() synchronously when the state differs. Without the flag,
    // storedOnInitChanged() would treat the refresh as a click and could commit an edit nobody
    // made.
    const utils::ScopedValue<bool> refreshing(refreshing_, true);
    form_->storedOnInit->setVisible(model_->exposureApplies());
    form_->storedOnInit->setChecked(model_->isExposed());
    form_->storedOnInit->setEnabled(model_->exposureSelectable());
}

// Needs a non-null model_, which updateFromModel() checks first. The old controls are removed
// before the new editor is created because both use implParent as their host.
void Value::rebuildKindWidget()
{
    cachedId_ = model_->instanceId();
    deleteChildWidgets(form_->implParent);
    // Some kind forms put their tool tip on the container.
    form_->implParent->setToolTip(QString());
    holder_.reset();
    // With no kind object there is nothing to edit, and holder_ stays null. The cache test then
    // fails on each refresh, so the editor is built as soon as a kind object appears.
    if (!model_->kindObject()) {
        return;
    }
    auto holder = std::make_unique<KindWidgetHolder>();
    holder->kind = model_->kind();
    // Must follow the same rule as the colour test in updateFromModel(). If the two disagreed, the
    // holder would never match and each refresh would rebuild the editor.
    holder->colour = holder->kind == ValueKind::Fixed && model_->showAsColour();
    holder->widget = createKindWidget(holder->kind, holder->colour);
    holder_ = std::move(holder);
}

// Builds the editor on implParent and, for kinds that edit a generated block, ties
// highlightButton() to its edit slot. The kind object must exist, since the editors take its
// pointer and the colour case reads its dimensions.
std::unique_ptr<ValueBase> Value::createKindWidget(ValueKind kind, bool colour)
{
    QWidget* host = form_->implParent;
    Plm::Eg::Value::ValuesBase* object = model_->kindObject();
    std::unique_ptr<ValueBase> widget;
    // Stays null for kinds with no block to open. Holding the slot as a string lets one connect
    // call below serve widget classes whose slots have different names.
    const char* editSlot = nullptr;
    switch (kind) {
    case ValueKind::Random:
        widget = std::make_unique<ValueRandom>(panel_, host, object, limits_);
        break;
    case ValueKind::Curve:
    case ValueKind::OverParticleLife:
    case ValueKind::OverParticleTime:
    case ValueKind::OverParticleSpeed:
    case ValueKind::OverEmitterTime:
    case ValueKind::OverSystemTime:
    case ValueKind::OverCustomValue:
        widget = std::make_unique<ValueGraphs>(panel_, host, object);
        editSlot = SLOT(editGraphPressed());
        break;
    case ValueKind::CustomValue:
        widget = std::make_unique<ValueCustomValue>(panel_, host, object);
        break;
    case ValueKind::EmitterProperty:
        widget = std::make_unique<ValueEmitterProperty>(panel_, host, object, limits_);
        break;
    case ValueKind::PointFromPath:
        widget = std::make_unique<ValuePointFromPath>(panel_, host, object);
        editSlot = SLOT(editPathPressed());
        break;
    case ValueKind::Sphere:
        widget = std::make_unique<ValueSphere>(panel_, host, object);
        break;
    case ValueKind::Circle:
        widget = std::make_unique<ValueCircle>(panel_, host, object);
        break;
    case ValueKind::Area:
        widget = std::make_unique<ValueArea>(panel_, host, object);
        editSlot = SLOT(editAreaPressed());
        break;
    case ValueKind::PointBetweenPaths:
        widget = std::make_unique<ValuePointBetweenPaths>(panel_, host, object);
        editSlot = SLOT(editPath0Pressed());
        break;
    case ValueKind::ParticlePosition:
        widget = std::make_unique<ValueParticlePosition>(panel_, host);
        break;
    case ValueKind::EmitterPosition:
        widget = std::make_unique<ValueEmitterPosition>(panel_, host);
        break;
    // A kind without a case of its own also gets the number editor. Colour needs exactly three
    // components: a two-component value in colour mode gets ValueFixed, while its holder still
    // records colour as true, so later refreshes match and keep it.
    case ValueKind::Fixed:
    default:
        if (colour && object->dimensions() == 3) {
            widget = std::make_unique<ValueColor>(panel_, host, object, limits_);
        } else {
            widget = std::make_unique<ValueFixed>(panel_, host, object, limits_);
        }
        break;
    }
    if (editSlot) {
        // Qt drops this connection when the widget is destroyed, so after a rebuild the signal
        // reaches the new editor and not the old one.
        QT_CHECKED_CONNECT(this, SIGNAL(highlightButton()), widget.get(), editSlot);
    }
    return widget;
}

// A partially checked state counts as not exposed. The commit follows only when setExposed()
// returns true.
void Value::storedOnInitChanged(int state)
{
    if (refreshing_ || !model_) {
        return;
    }
    if (model_->setExposed(state == Qt::Checked)) {
        commitEdit();
    }
}

// Builds the menu anew for each click, since the allowed kinds, the component count and the custom
// values can differ between clicks. The action data carries the choice through runMenu() to
// applyChoice().
void Value::typePressed()
{
    if (!model_ || isReflected()) {
        return;
    }
    auto* menu = new QMenu(form_->type);
    // QMenu does not show its actions' tool tips by default.
    menu->setToolTipsVisible(true);
    const ValueKind kind = model_->kind();
    const bool colour = kind == ValueKind::Fixed && model_->showAsColour();
    const bool threeComponents = model_->kindObject() && model_->kindObject()->dimensions() == 3;
    for (const MenuEntry& entry : MenuEntries) {
        if (!model_->isKindAllowed(entry.kind) || (entry.colour && !threeComponents)) {
            continue;
        }
        QAction* action = menu->addAction(tr(entry.text));
        action->setToolTip(tr(entry.toolTip));
        action->setCheckable(true);
        // Two entries share the fixed kind, so the colour flag decides between them. For a fixed
        // value in colour mode the plain entry compares true with false and stays unchecked, while
        // the colour entry is checked. Other kinds need just the kind to match.
        action->setChecked(kind == entry.kind && (kind != ValueKind::Fixed || colour == entry.colour));
        const Choice choice = entry.colour ? Choice::FixedColour : Choice::Kind;
        // The data is a list: the choice, then the kind. Custom value entries add the id bytes as
        // a third item. The order must match what is read after runMenu().
        action->setData(QVariantList{static_cast<int>(choice), static_cast<int>(entry.kind)});
    }

    const Plm::Eg::CustomValueList* customValues = model_->guide().customValues();
    const boost::optional<boost::uuids::uuid> bound = model_->kindObject() ? model_->kindObject()->boundCustomValueId()
                                                                           : boost::none;
    // The separator is added with the first custom entry, so a value that can use no custom value
    // gets no trailing line in its menu.
    bool separated = false;
    auto addCustomEntry = [&](const Plm::Eg::CustomValue& custom, Choice choice, const QString& text, const char* tip,
                              ValueKind boundKind) {
        if (!separated) {
            menu->addSeparator();
            separated = true;
        }
        QAction* action = menu->addAction(text);
        action->setToolTip(tr(tip));
        action->setCheckable(true);
        action->setChecked(kind == boundKind && bound == custom.id());
        // The zero fills the kind's place to keep the id at index 2; applyChoice() ignores the
        // kind for these choices.
        action->setData(QVariantList{static_cast<int>(choice), 0, uuidBytes(custom.id())});
    };
    for (size_t i = 0; customValues && i < customValues->size(); ++i) {
        const Plm::Eg::CustomValue& custom = customValues->at(i);
        const QString name = QString::fromStdString(custom.name());
        // The two tests are independent, so one custom value can appear twice: as Over "name",
        // which uses it as the X axis of a graph, and as its bare name, which takes the property
        // itself.
        if (custom.isUsable(*model_)) {
            addCustomEntry(custom, Choice::OverCustomValue, tr("Over \"") + name + tr("\""), OverCustomValueTip,
                           ValueKind::OverCustomValue);
        }
        if (custom.isUsableSameDimensions(*model_)) {
            addCustomEntry(custom, Choice::CustomValue, name, CustomValueTip, ValueKind::CustomValue);
        }
    }

    // Becomes null if this editor is destroyed while the menu is open. It has to be tested before
    // model_, because reading a member of a destroyed object is undefined behaviour.
    const QPointer<Value> self(this);
    Plm::Eg::Value* shown = model_;
    const QVariantList choice = runMenu(menu).toList();
    // The menu ran the event loop: the choice applies only to the value still shown here.
    if (!self || choice.size() < 2 || model_ != shown) {
        return;
    }
    applyChoice(static_cast<Choice>(choice[0].toInt()), choice[1].toInt(),
                choice.size() > 2 ? uuidOf(choice[2].toByteArray()) : boost::uuids::uuid{});
}

void Value::applyChoice(Choice choice, int kind, const boost::uuids::uuid& customValue)
{
    switch (choice) {
    case Choice::Kind:
        // Fixed has its own path because choosing it may mean leaving colour mode without any
        // change of kind.
        if (static_cast<ValueKind>(kind) == ValueKind::Fixed) {
            chooseFixed();
        } else {
            chooseKind(static_cast<ValueKind>(kind));
        }
        break;
    case Choice::FixedColour:
        chooseFixedColour();
        break;
    case Choice::OverCustomValue:
        bindCustomValue(customValue, true);
        break;
    case Choice::CustomValue:
        bindCustomValue(customValue, false);
        break;
    }
}

void Value::chooseKind(ValueKind kind)
{
    if (!model_->setKind(kind)) {
        return;
    }
    commitEdit();
    if (highlightsAfterChoice(kind)) {
        // The signal goes to the kind editor connected when the timer fires. The delay of 100 ms
        // leaves the refresh after the commit time to replace the old editor; emitting at once
        // could still reach the old one.
        highlightTimer_->start(HighlightDelayMs);
    }
}

// From colour mode the kind stays fixed and the flag alone is cleared. From another kind, such as
// random, setKind() does the switch, and a false result means no commit.
void Value::chooseFixed()
{
    if (model_->kind() == ValueKind::Fixed && model_->showAsColour()) {
        model_->setShowAsColour(false);
        commitEdit();
        return;
    }
    if (model_->setKind(ValueKind::Fixed)) {
        commitEdit();
    }
}

// Makes up to two model changes but one commit. From random, setKind() sets changed and the colour
// flag follows if it is off. A value already fixed and in colour mode commits nothing, nor does
// one whose switch to fixed is refused.
void Value::chooseFixedColour()
{
    bool changed = model_->kind() != ValueKind::Fixed && model_->setKind(ValueKind::Fixed);
    // The colour form applies only to a value that is fixed now.
    if (model_->kind() == ValueKind::Fixed && !model_->showAsColour()) {
        model_->setShowAsColour(true);
        changed = true;
    }
    if (changed) {
        commitEdit();
    }
}

void Value::bindCustomValue(const boost::uuids::uuid& id, bool over)
{
    const Plm::Eg::CustomValueList* customValues = model_->guide().customValues();
    // The id was stored when the menu was built, and the event loop has run since, so the custom
    // value may be gone from the list by now.
    if (!customValues || !customValues->findById(id)) {
        return;
    }
    if (over ? model_->bindToCustomValueCurve(id) : model_->bindToCustomValue(id)) {
        commitEdit();
    }
}

// Relays the timer to whichever kind editor is connected. If the current kind has no edit slot,
// the signal has no effect on it.
void Value::onHighlightButton()
{
    Q_EMIT highlightButton();
}

} // namespace Ple::Eg

#include "moc_value.cpp"
