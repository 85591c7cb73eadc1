/*
 * Builds the rows of one object in the browser and carries values both ways between the shown
 * properties and the changers. An add method takes a property from a manager, wraps it with its
 * changer in a row, reads the first value and files the row in sheet_ under the property. User
 * edits come back through the managers' propertyChanged signal to onPropertyChanged, while
 * updateProperties and updateProp re-read the rows. Both directions share updating_: while it is
 * set, a changed property is not taken for an edit. The add methods need the browser that
 * initProperties stores, and the rows last until deinitProperties.
 */
#include "common/properties/sheet/property_browser_object.h"

#include "common/documents/project.h"
#include "common/properties/property_browser.h"
#include "common/properties/sheet/sheet_prop.h"

#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_settings.h"
#include "property_browser/qtdoublepropertymanager.h"
#include "property_browser/qtenumpropertymanager.h"
#include "property_browser/qtgrouppropertymanager.h"
#include "property_browser/qtintpropertymanager.h"
#include "property_browser/qtproperty.h"
#include "property_browser/qtboolpropertymanager.h"
#include "property_browser/qtstringpropertymanager.h"
#include "utils/scope/scope_guard.h"

#include <QStringList>

#include <glm/vec4.hpp>

#include <limits>
#include <vector>

namespace Ple {

namespace {

using Guard = utils::ScopedValue<bool>;

// The renderer types of the project settings.
constexpr int PsbinRenderer = 0;
constexpr int Gpu33Renderer = 1;

// The position of a name is also the index of its range and of its slot in the row's reader, so
// the order here must match the order of the vector's components.
constexpr const char* Vec2Components[] = {"x", "y"};
constexpr const char* Vec3Components[] = {"x", "y", "z"};
constexpr const char* QuatComponents[] = {"axis x", "axis y", "axis z", "angle"};
// Axis and angle are unbounded within the float range.
constexpr float QuatComponentLimit = std::numeric_limits<float>::max();

// Gives component i the range of the vectors' components i and the decimals.
template <typename V>
std::function<void(int, QtProperty*)> componentRanges(QtDoublePropertyManager* manager, const V& minimum,
                                                      const V& maximum, int decimals)
{
    // The bounds are copied into the function. With a minimum of (0, -1) and a maximum of (1, 5),
    // component 1 gets the range -1 to 5.
    return [=](int i, QtProperty* component) {
        manager->setMinimum(component, minimum[i]);
        manager->setMaximum(component, maximum[i]);
        manager->setDecimals(component, decimals);
    };
}

void collectTree(QtProperty* property, std::set<QtProperty*>& reached)
{
    // The set is both the result and the stop mark: a property held by two parents is walked once.
    if (!reached.insert(property).second) {
        return;
    }
    for (QtProperty* sub : property->subProperties()) {
        collectTree(sub, reached);
    }
}

} // namespace

PropertyBrowserObject::PropertyBrowserObject(QObject* parent)
    : QObject(parent)
{
}

PropertyBrowserObject::~PropertyBrowserObject() = default;

void PropertyBrowserObject::updateProperties()
{
    // updateValue changes shown values, and the managers report that through propertyChanged; the
    // flag keeps those reports from being applied as edits.
    const Guard guard(updating_, true);
    // A custom row's update may change the sheet: every row is looked up again.
    std::vector<QtProperty*> keys;
    keys.reserve(sheet_.size());
    for (const auto& entry : sheet_) {
        keys.push_back(entry.first);
    }
    for (QtProperty* key : keys) {
        // A row dropped during the pass is skipped. A row added during the pass is not visited.
        if (SheetProp* row = rowOf(key)) {
            row->updateValue();
        }
    }
}

void PropertyBrowserObject::initPropertiesImpl(PropertyBrowser*)
{
}

void PropertyBrowserObject::initProperties(PropertyBrowser* browser)
{
    // Stored before the rows are built, because the add methods take their managers from browser_.
    browser_ = browser;
    initPropertiesImpl(browser);
    connect(browser_, SIGNAL(propertyIconClicked(QtProperty*)), this, SLOT(onPropertyIconClicked(QtProperty*)));
    connect(browser_, SIGNAL(propertyIcon2Clicked(QtProperty*)), this, SLOT(onPropertyIcon2Clicked(QtProperty*)));
}

void PropertyBrowserObject::refreshIfChanged()
{
    const boost::optional<boost::uuids::uuid> revision = objectRevision();
    // An object without a revision is not re-read here. While lastRevision_ is empty, any revision
    // counts as new.
    if (!revision || revision == lastRevision_) {
        return;
    }
    // Stored before the re-read, so a refresh reached again from a row's update finds the same
    // revision and returns.
    lastRevision_.emplace(*revision);
    updateProperties();
}

void PropertyBrowserObject::deinitProperties()
{
    // A second call, or one without a preceding initProperties, does nothing.
    if (!browser_) {
        return;
    }
    disconnect(browser_, SIGNAL(propertyIconClicked(QtProperty*)), this, SLOT(onPropertyIconClicked(QtProperty*)));
    disconnect(browser_, SIGNAL(propertyIcon2Clicked(QtProperty*)), this, SLOT(onPropertyIcon2Clicked(QtProperty*)));
    for (QtAbstractPropertyManager* manager : connectedManagers_) {
        disconnect(manager, SIGNAL(propertyChanged(QtProperty*)), this, SLOT(onPropertyChanged(QtProperty*)));
    }
    connectedManagers_.clear();
    // The derived class takes its turn while browser_ and the rows are still there, but after the
    // edit and icon signals have been cut.
    deinitPropertiesImpl();
    browser_ = nullptr;
    // Only the rows go here. The properties belong to the managers, which the browser empties
    // after this call.
    sheet_.clear();
}

PropertyBrowserObject::SheetProp* PropertyBrowserObject::rowOf(QtProperty* property) const
{
    // The pointer is only compared, never followed, so the key of an already deleted property may
    // be looked up; it gives null once its row is gone.
    const auto it = sheet_.find(property);
    return it == sheet_.end() ? nullptr : it->second.get();
}

void PropertyBrowserObject::prepareRow(QtProperty* parent, QtProperty* property, const Plm::PropChangerBase& changer)
{
    addToParent(parent, property);
    // The mark is only set, not cleared: this runs once on a new property, which starts without
    // it.
    if (changer.hasOverride()) {
        property->setModified(true);
    }
}

// Makes a row of one property, which is its own top property: the modified mark, the reset and the
// changed handler all concern this same property.
template <typename T>
QtProperty* PropertyBrowserObject::addSimpleRow(QtProperty* parent, QtAbstractPropertyManager* manager,
                                                const QString& name, std::unique_ptr<Plm::PropChanger<T>> changer,
                                                bool withLinkIcon, std::unique_ptr<SheetPropReader<T>> reader,
                                                const std::function<void(QtProperty*)>& prepare)
{
    // The manager may already be connected through an earlier row, so preparing the property and
    // reading its first value would otherwise arrive as edits.
    const Guard guard(updating_, true);
    QtProperty* property = manager->addProperty(name);
    // Ranges and enum names come before the first value: the enum manager refuses an index for
    // which it has no name, and a range set later could move a value already read.
    if (prepare) {
        prepare(property);
    }
    prepareRow(parent, property, *changer);
    // Both conditions are needed to lock the row: a shared value stays editable in an object that
    // is no reflection, and so does an unshared value in a reflection.
    property->setEnabled(!(changer->isShared() && isReflection()));
    connectManager(manager);
    auto row = std::make_unique<SheetPropTyped<T>>(browser_, parent, property, property, std::move(changer),
                                                   reader ? std::move(reader) : std::make_unique<SheetPropReader<T>>());
    // Sets the enabled state once more, now also locking a row whose value is external.
    if (withLinkIcon) {
        updateExternalIcon(property, *row);
    }
    row->updateValue();
    sheet_[property] = std::move(row);
    return property;
}

// Makes a group with one double property per component. A three-component vector gives four
// entries in sheet_: the group with the typed row, and x, y and z with sub-rows that refer to it.
// The manager of the group is not connected here, since edits arrive from the components.
template <typename T>
QtProperty* PropertyBrowserObject::addCompoundRow(QtProperty* parent, const QString& name,
                                                  std::unique_ptr<Plm::PropChanger<T>> changer, bool withLinkIcon,
                                                  std::span<const char* const> components,
                                                  const std::function<void(int, QtProperty*)>& prepareComponent)
{
    // Held across the components' ranges too: a range that moves a component's first value must
    // not apply the half-built row.
    const Guard guard(updating_, true);
    QtProperty* group = browser_->groupManager()->addProperty(name);
    prepareRow(parent, group, *changer);
    auto row = std::make_unique<SheetPropTyped<T>>(browser_, parent, group, group, std::move(changer),
                                                   std::make_unique<SheetPropReader<T>>());
    if (withLinkIcon) {
        updateExternalIcon(group, *row);
    }
    for (std::size_t i = 0; i < components.size(); ++i) {
        QtProperty* component = browser_->doubleManager()->addProperty(QString::fromLatin1(components[i]));
        // Ranges and decimals before the component is shown: a change of decimals alone does not
        // redraw its text.
        prepareComponent(static_cast<int>(i), component);
        // The sub-row gets the compound row as a plain pointer. It stays good when the row moves
        // into sheet_ below, because only the owning pointer moves, not the row.
        registerSubProp(group, component, row.get(), row->changer());
        row->reader().components[i] = component;
    }
    // Read only now, when the reader knows all components.
    row->updateValue();
    sheet_[group] = std::move(row);
    return group;
}

void PropertyBrowserObject::registerSubProp(QtProperty* group, QtProperty* component, SheetProp* compound,
                                            const Plm::PropChangerBase& changer)
{
    addToParent(group, component);
    component->setEnabled(!(changer.isShared() && isReflection()));
    connectManager(component->propertyManager());
    // The group is passed as the top property, so an edit of one component marks the whole group
    // as modified and calls the group's handler.
    sheet_[component] = std::make_unique<SheetSubProp>(browser_, group, group, component, compound);
}

QtProperty* PropertyBrowserObject::addIntProp(QtProperty* parent, const QString& name,
                                              std::unique_ptr<Plm::PropChanger<int>> changer, int minimum, int maximum)
{
    QtIntPropertyManager* manager = browser_->intManager();
    // The function runs inside addSimpleRow and is not kept, so capturing by reference is enough
    // here and in the other add methods.
    return addSimpleRow<int>(parent, manager, name, std::move(changer), false, nullptr, [&](QtProperty* property) {
        manager->setMinimum(property, minimum);
        manager->setMaximum(property, maximum);
    });
}

QtProperty* PropertyBrowserObject::addFloatProp(QtProperty* parent, const QString& name,
                                                std::unique_ptr<Plm::PropChanger<float>> changer, bool withLinkIcon,
                                                float minimum, float maximum, int decimals)
{
    QtDoublePropertyManager* manager = browser_->doubleManager();
    return addSimpleRow<float>(parent, manager, name, std::move(changer), withLinkIcon, nullptr, [&](QtProperty* property) {
        manager->setMinimum(property, minimum);
        manager->setMaximum(property, maximum);
        manager->setDecimals(property, decimals);
    });
}

QtProperty* PropertyBrowserObject::addBoolProp(QtProperty* parent, const QString& name,
                                               std::unique_ptr<Plm::PropChanger<bool>> changer)
{
    return addSimpleRow<bool>(parent, browser_->boolManager(), name, std::move(changer), false, nullptr, {});
}

QtProperty* PropertyBrowserObject::addStringProp(QtProperty* parent, const QString& name,
                                                 std::unique_ptr<Plm::PropChanger<std::string>> changer)
{
    return addSimpleRow<std::string>(parent, browser_->stringManager(), name, std::move(changer), false, nullptr, {});
}

QtProperty* PropertyBrowserObject::addFileProp(QtProperty* parent, const QString& name,
                                               std::unique_ptr<Plm::PropChanger<std::string>> changer)
{
    return addFileProp(parent, name, FileKind::Texture, std::move(changer));
}

QtProperty* PropertyBrowserObject::addFileProp(QtProperty* parent, const QString& name, FileKind kind,
                                               std::unique_ptr<Plm::PropChanger<std::string>> changer)
{
    // Starts out as the manager for folders, which is why that case below only breaks.
    QtStringPropertyManager* manager = browser_->directoryPathManager();
    switch (kind) {
    case FileKind::Texture:
        // Textures return early because they need a reader of their own; the other kinds use the
        // plain string reader.
        return addSimpleRow<std::string>(parent, browser_->fileManager(), name, std::move(changer), false,
                                         std::make_unique<SheetFilePropReader>(), {});
    case FileKind::Image:
        manager = browser_->imagePathManager();
        break;
    case FileKind::Video:
        manager = browser_->videoPathManager();
        break;
    case FileKind::Folder:
        break;
    }
    return addSimpleRow<std::string>(parent, manager, name, std::move(changer), false, nullptr, {});
}

QtProperty* PropertyBrowserObject::addEnumProp(QtProperty* parent, const QString& name,
                                               std::unique_ptr<Plm::PropChanger<int>> changer,
                                               std::span<const EnumItem> items)
{
    // The property holds a position in the list, not the item's value, and the reader translates.
    // With the values 10, 20 and 40, the value 20 is shown as index 1. Both lists are filled in
    // one loop so that their positions agree.
    std::vector<int> values;
    QStringList names;
    for (const EnumItem& item : items) {
        values.push_back(item.value);
        names.append(QString::fromStdString(item.name));
    }
    QtEnumPropertyManager* manager = browser_->enumManager();
    return addSimpleRow<int>(parent, manager, name, std::move(changer), false,
                             std::make_unique<SheetPropEnumReader>(std::move(values)),
                             [&](QtProperty* property) { manager->setEnumNames(property, names); });
}

QtProperty* PropertyBrowserObject::addVec2Prop(QtProperty* parent, const QString& name,
                                               std::unique_ptr<Plm::PropChanger<glm::vec2>> changer, bool withLinkIcon,
                                               const glm::vec2& minimum, const glm::vec2& maximum, int decimals)
{
    return addCompoundRow<glm::vec2>(parent, name, std::move(changer), withLinkIcon, Vec2Components,
                                     componentRanges(browser_->doubleManager(), minimum, maximum, decimals));
}

QtProperty* PropertyBrowserObject::addVec3Prop(QtProperty* parent, const QString& name,
                                               std::unique_ptr<Plm::PropChanger<glm::vec3>> changer, bool withLinkIcon,
                                               const glm::vec3& minimum, const glm::vec3& maximum, int decimals)
{
    return addCompoundRow<glm::vec3>(parent, name, std::move(changer), withLinkIcon, Vec3Components,
                                     componentRanges(browser_->doubleManager(), minimum, maximum, decimals));
}

QtProperty* PropertyBrowserObject::addQuatProp(QtProperty* parent, const QString& name,
                                               std::unique_ptr<Plm::PropChanger<glm::quat>> changer, bool withLinkIcon,
                                               int decimals)
{
    // The bounds travel as a vec4 because there are four components: three for the axis and one
    // for the angle.
    return addCompoundRow<glm::quat>(parent, name, std::move(changer), withLinkIcon, QuatComponents,
                                     componentRanges(browser_->doubleManager(), glm::vec4(-QuatComponentLimit),
                                                     glm::vec4(QuatComponentLimit), decimals));
}

// Makes a group row whose value passes through the two callbacks. The changer comes as the untyped
// base: it supplies the override and sharing state but no value.
QtProperty* PropertyBrowserObject::addCustomProp(QtProperty* parent, const QString& name,
                                                 std::unique_ptr<Plm::PropChangerBase> changer,
                                                 std::function<void()> apply, std::function<void()> update)
{
    const Guard guard(updating_, true);
    QtGroupPropertyManager* manager = browser_->groupManager();
    QtProperty* group = manager->addProperty(name);
    prepareRow(parent, group, *changer);
    group->setEnabled(!(changer->isShared() && isReflection()));
    connectManager(manager);
    auto row = std::make_unique<SheetPropCustom>(browser_, parent, group, group, std::move(changer), std::move(apply),
                                                 std::move(update));
    row->updateValue();
    sheet_[group] = std::move(row);
    return group;
}

void PropertyBrowserObject::addToParent(QtProperty* parent, QtProperty* property)
{
    // A null parent makes a top-level row of the browser.
    if (parent) {
        parent->addSubProperty(property);
    } else if (browser_) {
        browser_->addProperty(property);
    }
}

void PropertyBrowserObject::setPropChangedHandler(QtProperty* property, std::function<void()> handler)
{
    // After an edit the handler is looked up on the top property of the edited row. For a vector
    // it therefore belongs on the group; one set on a component is not called.
    if (SheetProp* row = rowOf(property)) {
        row->changedHandler = std::move(handler);
    }
}

void PropertyBrowserObject::setPropDescription(QtProperty* property, const QString& text)
{
    // In the property browser library a new tooltip, modified mark or enabled state also makes the
    // manager emit propertyChanged. Without the flag, this setter and the ones below would cause
    // the row to be applied as if the user had edited it.
    const Guard guard(updating_, true);
    property->setDescriptionToolTip(text);
}

void PropertyBrowserObject::setPropModified(QtProperty* property, bool modified)
{
    const Guard guard(updating_, true);
    property->setModified(modified);
}

void PropertyBrowserObject::setBoolPropValue(QtProperty* property, bool value)
{
    // Changes only what is shown: with the flag set, onPropertyChanged returns before the value
    // could reach the row's changer.
    const Guard guard(updating_, true);
    browser_->boolManager()->setValue(property, value);
}

void PropertyBrowserObject::setPropEnabled(QtProperty* property, bool enabled)
{
    const Guard guard(updating_, true);
    property->setEnabled(enabled);
}

void PropertyBrowserObject::setEnumPropValue(QtProperty* property, int value)
{
    // Takes the value of an item, not its index. With the values 10, 20 and 40, passing 40 selects
    // index 2, and passing 30 leaves the row as it is. A property without an enum row is ignored.
    auto* row = dynamic_cast<SheetPropTyped<int>*>(rowOf(property));
    auto* reader = row ? dynamic_cast<SheetPropEnumReader*>(&row->reader()) : nullptr;
    if (!reader) {
        return;
    }
    if (const boost::optional<int> index = reader->indexOf(value)) {
        const Guard guard(updating_, true);
        browser_->enumManager()->setValue(property, *index);
    }
}

void PropertyBrowserObject::updateProp(QtProperty* property)
{
    if (SheetProp* row = rowOf(property)) {
        // A re-read is never an edit, also outside a change handler.
        const Guard guard(updating_, true);
        row->updateValue();
    }
}

void PropertyBrowserObject::deleteProp(QtProperty* property)
{
    // Collected before the delete: deleting a property does not delete its sub-properties, and
    // afterwards there is no way to reach them from it.
    std::set<QtProperty*> below;
    if (property) {
        for (QtProperty* sub : property->subProperties()) {
            collectTree(sub, below);
        }
        delete property;
    }
    // Runs before the sub-properties are deleted. Those that nothing else holds are already out of
    // reach, so their rows go before the properties do.
    removeStaleSheetProps();
    // The properties under it go with it, but for those another shown row still holds.
    const std::set<QtProperty*> reached = reachedProperties();
    for (QtProperty* sub : below) {
        // If the deleted group held a and b, and another shown group also holds b, only a is
        // deleted here; b keeps its row.
        if (!reached.count(sub)) {
            delete sub;
        }
    }
}

std::set<QtProperty*> PropertyBrowserObject::reachedProperties() const
{
    std::set<QtProperty*> reached;
    // Without a browser the set stays empty, and removeStaleSheetProps then drops every row.
    if (browser_) {
        for (QtProperty* top : browser_->properties()) {
            collectTree(top, reached);
        }
    }
    return reached;
}

void PropertyBrowserObject::removeStaleSheetProps()
{
    // A row is stale when its property cannot be reached from the browser's top-level properties.
    // That covers deleted properties, but also living ones that were never put into the tree or
    // were taken out of it.
    const std::set<QtProperty*> reached = reachedProperties();
    for (auto it = sheet_.begin(); it != sheet_.end();) {
        it = reached.count(it->first) ? std::next(it) : sheet_.erase(it);
    }
}

void PropertyBrowserObject::addSheetProp(QtProperty* property, std::unique_ptr<SheetProp> row)
{
    // Files a row built by the caller. Unlike the add methods, this neither puts the property into
    // the tree nor connects its manager. An earlier row under the same property is replaced.
    const Guard guard(updating_, true);
    row->updateValue();
    sheet_[property] = std::move(row);
}

void PropertyBrowserObject::removeRowsOf(QtProperty* parent)
{
    for (auto it = sheet_.begin(); it != sheet_.end();) {
        // Rows are matched by their top property, not by their place in the tree.
        if (it->second->topProperty != parent) {
            ++it;
            continue;
        }
        // Takes the property off the parent without deleting it; it stays with its manager until
        // that is cleared.
        parent->removeSubProperty(it->first);
        it = sheet_.erase(it);
    }
}

bool PropertyBrowserObject::previewUsesGpu33() const
{
    // Without a project or its model, both this and previewUsesPsbin answer false, so a false from
    // one does not imply a true from the other.
    const Project* p = project();
    return p && p->projectModel() && p->projectModel()->settings().rendererType() == Gpu33Renderer;
}

bool PropertyBrowserObject::previewUsesPsbin() const
{
    const Project* p = project();
    return p && p->projectModel() && p->projectModel()->settings().rendererType() == PsbinRenderer;
}

void PropertyBrowserObject::connectManager(QtAbstractPropertyManager* manager)
{
    // The signal covers all properties of a manager, so one connection is enough for its rows. A
    // second one would run onPropertyChanged twice for each change.
    if (connectedManagers_.insert(manager).second) {
        connect(manager, SIGNAL(propertyChanged(QtProperty*)), this, SLOT(onPropertyChanged(QtProperty*)));
    }
}

// Shows the link icon as 1 for an external value and 0 otherwise, and locks the row while the
// value is external. Callers hold updating_, since setEnabled makes the manager report a change.
void PropertyBrowserObject::updateExternalIcon(QtProperty* property, SheetProp& row)
{
    const bool external = row.isExternal();
    browser_->setIconState(property, {true, external ? 1 : 0});
    property->setEnabled(!(isReflection() && row.isShared()) && !external);
}

void PropertyBrowserObject::callChangedHandler(QtProperty* topProperty)
{
    // Looked up by key each time, so a top row that is gone by now just means that there is no
    // handler.
    SheetProp* top = rowOf(topProperty);
    if (top && top->changedHandler) {
        // A copy: the handler may replace or drop its own row.
        const std::function<void()> handler = top->changedHandler;
        handler();
    }
}

void PropertyBrowserObject::onPropertyChanged(QtProperty* property)
{
    // Stops the reports caused by re-reads, by the setters above and by the handling of an edit
    // that is still under way.
    if (updating_) {
        return;
    }
    // The connected managers serve the whole browser, so a reported property may have no row in
    // this sheet.
    SheetProp* row = rowOf(property);
    if (!row) {
        return;
    }
    const Guard guard(updating_, true);
    // For an edit of y in a vector, property is the component y and topProperty the group: the
    // group gets the mark, the row of y is applied, and the group's handler runs. The key is kept
    // apart so that nothing after applyValue has to read the row again.
    QtProperty* topProperty = row->topProperty;
    if (hasOverrides()) {
        topProperty->setModified(true);
    }
    row->applyValue();
    callChangedHandler(topProperty);
    propsEdited();
}

void PropertyBrowserObject::onPropertyIconClicked(QtProperty* property)
{
    SheetProp* row = rowOf(property);
    // Without an override there is nothing to reset, and the click is not reported as an edit.
    if (!row || !row->hasOverride()) {
        return;
    }
    {
        const Guard guard(updating_, true);
        QtProperty* topProperty = row->topProperty;
        topProperty->setModified(false);
        // The override goes before the re-read, so that the row shows the value that holds without
        // it.
        row->resetOverride();
        row->updateValue();
        callChangedHandler(topProperty);
    }
    // Called after the guard's scope has ended, unlike in onPropertyChanged, where the guard spans
    // the whole slot.
    propsEdited();
}

void PropertyBrowserObject::onPropertyIcon2Clicked(QtProperty* property)
{
    SheetProp* row = rowOf(property);
    // The link cannot be switched from a reflection, and rows built without a link icon ignore the
    // click.
    if (!row || isReflection() || !browser_->iconState(property).visible) {
        return;
    }
    const bool external = !row->isExternal();
    QtProperty* topProperty = row->topProperty;
    browser_->setIconState(topProperty, {true, external ? 1 : 0});
    row->setExternal(external);
    {
        const Guard guard(updating_, true);
        // Sets the icon again from what the row itself reports. If the changer keeps its old
        // state, as PlainChanger does by ignoring setExternal, the icon goes back to that state.
        // The enabled state follows in the same step.
        updateExternalIcon(topProperty, *row);
    }
    propsEdited();
}

} // namespace Ple

#include "moc_property_browser_object.cpp"
