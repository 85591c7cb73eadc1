#pragma once

#include <boost/core/noncopyable.hpp>
#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <glm/fwd.hpp>

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>

Q_MOC_INCLUDE("property_browser/qtproperty.h")

class QtAbstractPropertyManager;
class QtProperty;

namespace Plm {
class PropChangerBase;
template <typename T>
class PropChanger;
} // namespace Plm

namespace Ple {

class Project;
class PropertyBrowser;

// The picker of a file row: textures (stored with '/' between folders), images, videos, or the
// folder of an image sequence.
enum class FileKind { Texture, Image, Video, Folder };

// An object that the properties panel shows: it keeps a sheet of rows, each binding one property
// of the panel to one value of the model through a property changer. Editors build the rows in
// initPropertiesImpl with the add operations; the sheet writes the user's edits, reverts and link
// toggles into the model, and re-reads every row when the object's revision changes.
//
// Change guard: while the sheet itself changes its rows (values, flags, descriptions), the
// managers' reports are not taken for user edits. The guard is scoped: raising it inside an
// operation that raised it already keeps it raised.
class PropertyBrowserObject : public QObject, private boost::noncopyable {
    Q_OBJECT

public:
    // One entry of an enumeration row: the model's value and the shown name (UTF-8).
    struct EnumItem {
        int value;
        std::string name;
    };

    class SheetProp;
    template <typename T>
    class SheetPropTyped;
    class SheetSubProp;
    class SheetPropCustom;
    template <typename T>
    class SheetPropReader;
    class SheetPropEnumReader;
    class SheetFilePropReader;

    explicit PropertyBrowserObject(QObject* parent = nullptr);
    // Destroys the rows; the browser has detached the object before (or the object is dying).
    ~PropertyBrowserObject() override;

    // Re-reads every row from the model without writing anything back.
    virtual void updateProperties();
    // Whether the edited object still exists; the panel drops an invalid object.
    virtual bool isValid() const { return true; }
    virtual Project* project() const = 0;
    // The edited object's revision; without one the rows are re-read only when attached again.
    virtual boost::optional<boost::uuids::uuid> objectRevision() const { return boost::none; }
    // Builds the rows; the browser is attached already.
    virtual void initPropertiesImpl(PropertyBrowser* browser);
    // Drops what initPropertiesImpl set up; the rows and the browser are still there.
    virtual void deinitPropertiesImpl() {}
    // Whether the edited object reflects another one: its shared values are read-only.
    virtual bool isReflection() const = 0;
    // Whether the object's values hold overrides: an edit marks its row modified, and the revert
    // button drops the override. Plain values (those of a preview scene) show no mark.
    virtual bool hasOverrides() const { return true; }
    // Runs after every edit, revert and link toggle made in the sheet.
    virtual void propsEdited() = 0;
    // The id of the block that the object edits; none for objects that are no block.
    virtual boost::optional<boost::uuids::uuid> editedBlockId() const { return boost::none; }

    // Entry points of the browser: attach and build the rows; re-read them when the revision
    // moved since the last re-read; detach and drop every row (nothing when not attached).
    void initProperties(PropertyBrowser* browser);
    void refreshIfChanged();
    void deinitProperties();
    // The browser while attached, else null.
    PropertyBrowser* browser() const { return browser_; }

    // Row creation, only while attached. Each makes its property with the browser's manager for
    // the kind, places it under parent (at the top level for null), takes over the changer, shows
    // the model's value and returns the property. A row starts modified when the value has an
    // override, and read-only when the object is a reflection and the value is shared. Rows with
    // the link icon show whether the value is external, and are read-only while it is.
    QtProperty* addIntProp(QtProperty* parent, const QString& name, std::unique_ptr<Plm::PropChanger<int>> changer,
                           int minimum, int maximum);
    QtProperty* addFloatProp(QtProperty* parent, const QString& name, std::unique_ptr<Plm::PropChanger<float>> changer,
                             bool withLinkIcon, float minimum, float maximum, int decimals);
    QtProperty* addBoolProp(QtProperty* parent, const QString& name, std::unique_ptr<Plm::PropChanger<bool>> changer);
    QtProperty* addStringProp(QtProperty* parent, const QString& name,
                              std::unique_ptr<Plm::PropChanger<std::string>> changer);
    // A texture path: edited with the texture picker, stored with '/' between folders.
    QtProperty* addFileProp(QtProperty* parent, const QString& name,
                            std::unique_ptr<Plm::PropChanger<std::string>> changer);
    // A file or folder path, edited with the picker of its kind.
    QtProperty* addFileProp(QtProperty* parent, const QString& name, FileKind kind,
                            std::unique_ptr<Plm::PropChanger<std::string>> changer);
    // A choice of the items' names that writes the chosen item's value; at least one item.
    QtProperty* addEnumProp(QtProperty* parent, const QString& name, std::unique_ptr<Plm::PropChanger<int>> changer,
                            std::span<const EnumItem> items);
    // A group row with one number row per component ("x", "y", "z"), each with its component of
    // the range; an edit of any component writes the whole vector.
    QtProperty* addVec2Prop(QtProperty* parent, const QString& name, std::unique_ptr<Plm::PropChanger<glm::vec2>> changer,
                            bool withLinkIcon, const glm::vec2& minimum, const glm::vec2& maximum, int decimals);
    QtProperty* addVec3Prop(QtProperty* parent, const QString& name, std::unique_ptr<Plm::PropChanger<glm::vec3>> changer,
                            bool withLinkIcon, const glm::vec3& minimum, const glm::vec3& maximum, int decimals);
    // A rotation as "axis x", "axis y", "axis z" and "angle" (degrees); an axis of length zero
    // or a value that is not finite writes nothing.
    QtProperty* addQuatProp(QtProperty* parent, const QString& name, std::unique_ptr<Plm::PropChanger<glm::quat>> changer,
                            bool withLinkIcon, int decimals);
    // A group row for a value edited elsewhere: apply runs on an edit of the row, update whenever
    // the rows are re-read; the row shows the changer's override, reflection and revert.
    QtProperty* addCustomProp(QtProperty* parent, const QString& name, std::unique_ptr<Plm::PropChangerBase> changer,
                              std::function<void()> apply, std::function<void()> update);

    // Places a property made elsewhere under parent, or at the top level for null.
    void addToParent(QtProperty* parent, QtProperty* property);
    // Runs after each edit and revert of the property's row (a simple, compound or custom row),
    // under the guard.
    void setPropChangedHandler(QtProperty* property, std::function<void()> handler);
    // These change the shown row under the guard, without writing the model.
    void setPropDescription(QtProperty* property, const QString& text);
    // The row's modified mark, set without counting as an edit.
    void setPropModified(QtProperty* property, bool modified);
    void setBoolPropValue(QtProperty* property, bool value);
    void setPropEnabled(QtProperty* property, bool enabled);
    // A value outside the row's items, or a row that is no enumeration, changes nothing.
    void setEnumPropValue(QtProperty* property, int value);
    // Re-reads one row without writing back.
    void updateProp(QtProperty* property);
    // Deletes the property (none for null), then drops the rows that are no longer shown and
    // deletes the properties under it that no shown row holds.
    void deleteProp(QtProperty* property);
    // Drops every row whose property is not reached from the browser's top-level properties.
    void removeStaleSheetProps();
    // Stores a ready-made row under the property (replacing one there) and shows its value.
    void addSheetProp(QtProperty* property, std::unique_ptr<SheetProp> row);
    // Drops every row whose top property is parent, taking the rows' properties out of parent.
    void removeRowsOf(QtProperty* parent);
    // Whether the object's project previews with the GPU renderer, or with the CPU runtime.
    bool previewUsesGpu33() const;
    bool previewUsesPsbin() const;

public Q_SLOTS:
    // A change of a row's property (the managers' report): an edit, unless the sheet itself
    // changes its rows.
    virtual void onPropertyChanged(QtProperty* property);
    // The revert button: drops the override of the row's value.
    void onPropertyIconClicked(QtProperty* property);
    // The link icon: toggles whether the row's value is external.
    void onPropertyIcon2Clicked(QtProperty* property);

protected:
    // Whether the sheet changes its rows now (the change guard is raised).
    bool isUpdating() const { return updating_; }
    // Whether a row connected the manager's changes to the sheet.
    bool listensTo(QtAbstractPropertyManager* manager) const { return connectedManagers_.count(manager) > 0; }

private:
    SheetProp* rowOf(QtProperty* property) const;
    // Every property reached from the browser's top-level properties.
    std::set<QtProperty*> reachedProperties() const;
    template <typename T>
    QtProperty* addSimpleRow(QtProperty* parent, QtAbstractPropertyManager* manager, const QString& name,
                             std::unique_ptr<Plm::PropChanger<T>> changer, bool withLinkIcon,
                             std::unique_ptr<SheetPropReader<T>> reader, const std::function<void(QtProperty*)>& prepare);
    template <typename T>
    QtProperty* addCompoundRow(QtProperty* parent, const QString& name, std::unique_ptr<Plm::PropChanger<T>> changer,
                               bool withLinkIcon, std::span<const char* const> components,
                               const std::function<void(int, QtProperty*)>& prepareComponent);
    void registerSubProp(QtProperty* group, QtProperty* component, SheetProp* compound,
                         const Plm::PropChangerBase& changer);
    void prepareRow(QtProperty* parent, QtProperty* property, const Plm::PropChangerBase& changer);
    void connectManager(QtAbstractPropertyManager* manager);
    void updateExternalIcon(QtProperty* property, SheetProp& row);
    void callChangedHandler(QtProperty* topProperty);

    PropertyBrowser* browser_ = nullptr;
    std::map<QtProperty*, std::unique_ptr<SheetProp>> sheet_;
    std::set<QtAbstractPropertyManager*> connectedManagers_;
    bool updating_ = false;
    boost::optional<boost::uuids::uuid> lastRevision_;
};

} // namespace Ple
