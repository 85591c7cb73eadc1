/*
 * Supplies the model properties, the recording panel object and the lookup helpers that property
 * sheet tests share. A build function made here adds rows to a TestObject when the panel
 * initialises it, and each row writes through a changer of TestProps, which counts the write and
 * edits the property. The finders then walk the browser by a slash-separated path, either through
 * tree rows or through properties, and the click helpers turn a row and a column into a mouse
 * event.
 */
#include "common/properties/testing/properties_testing.h"

#include "common/properties/tree/qtrefpropertyeditorview.h"
#include "common/properties/tree/qtreftreepropertybrowser.h"

#include "particle_layout_model/graph/random_uuid.h"
#include "property_browser/qtbrowseritem.h"
#include "property_browser/qtproperty.h"

#include <QHeaderView>
#include <QTest>
#include <QTreeWidgetItem>

#include <limits>

namespace PropertiesTesting {

namespace {

// Negated for the lower bound, since numeric_limits<float>::min() is the smallest positive normal
// value and not the most negative one.
constexpr float FloatLimit = std::numeric_limits<float>::max();

// A null parent means the top level of the tree. With duplicate names the first row wins.
QTreeWidgetItem* childNamed(QTreeWidget& view, QTreeWidgetItem* parent, const QString& name)
{
    const int count = parent ? parent->childCount() : view.topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem* row = parent ? parent->child(i) : view.topLevelItem(i);
        if (row->text(0) == name) {
            return row;
        }
    }
    return nullptr;
}

QtProperty* propertyIn(const QList<QtProperty*>& properties, const QString& name)
{
    for (QtProperty* property : properties) {
        if (property->propertyName() == name) {
            return property;
        }
    }
    return nullptr;
}

} // namespace

TestProps::TestProps()
    : revision_(Plm::randomUuid())
{
}

TestProps::~TestProps() = default;

// Deep and shallow touches count alike: each adds one and draws a new random revision, so
// comparing revisions shows that something was touched, not what.
void TestProps::touch(bool)
{
    ++touches_;
    revision_ = Plm::randomUuid();
}

// Only stores the build function; rows appear when initPropertiesImpl runs, and each later
// initialisation calls it again.
TestObject::TestObject(Build build, QObject* parent)
    : PropertyBrowserObject(parent)
    , build(std::move(build))
{
}

boost::optional<boost::uuids::uuid> TestObject::objectRevision() const
{
    return revision ? revision() : boost::none;
}

void TestObject::initPropertiesImpl(Ple::PropertyBrowser*)
{
    // Logged before the build function runs, so anything that function appends to calls comes
    // after "init".
    calls.push_back("init");
    if (build) {
        build(*this);
    }
}

void TestObject::deinitPropertiesImpl()
{
    calls.push_back("deinit");
}

void TestObject::updateProperties()
{
    calls.push_back("update");
    PropertyBrowserObject::updateProperties();
}

void TestObject::propsEdited()
{
    calls.push_back("edited");
    // Counted before the callback, which therefore sees the number including the current edit.
    ++edits;
    if (onEdited) {
        onEdited();
    }
}

const std::vector<Ple::PropertyBrowserObject::EnumItem>& qualityItems()
{
    // Each item carries the enumerator's value, not its position: "mid" is at position 1 but holds
    // 20. The list is static because callers get a reference to it.
    static const std::vector<Ple::PropertyBrowserObject::EnumItem> items{
        {static_cast<int>(TestProps::Quality::Low), "low"},
        {static_cast<int>(TestProps::Quality::Mid), "mid"},
        {static_cast<int>(TestProps::Quality::High), "high"},
    };
    return items;
}

TestObject::Build everyRowKind(TestProps& props)
{
    // The function keeps a reference to props, which must outlive both it and the rows it makes.
    return [&props](TestObject& object) {
        // The property is unsigned while the row edits an int, hence the cast around the changer;
        // the enumeration row below needs it for the same reason.
        object.addIntProp(nullptr, "count", Plm::castToInt(props.changer(props.count)), 0, 100);
        object.addFloatProp(nullptr, "size", props.changer(props.size), true, -FloatLimit, FloatLimit, 3);
        object.addBoolProp(nullptr, "visible", props.changer(props.visible));
        object.addStringProp(nullptr, "title", props.changer(props.title));
        object.addFileProp(nullptr, "texture", props.changer(props.texture));
        object.addEnumProp(nullptr, "quality", Plm::castToInt(props.changer(props.quality)), qualityItems());
        object.addVec2Prop(nullptr, "origin", props.changer(props.origin), true, glm::vec2(-1.0f), glm::vec2(1.0f), 2);
        object.addVec3Prop(nullptr, "color", props.changer(props.color), true, glm::vec3(0.0f), glm::vec3(1.0f), 3);
        object.addQuatProp(nullptr, "rotation", props.changer(props.rotation), true, 2);
        object.addFloatProp(nullptr, "shared", props.changer(props.shared), false, 0.0f, 10.0f, 2);
    };
}

TestObject::Build floatRows(std::vector<std::unique_ptr<Plm::Prop<float>>>& props, TestProps& owner)
{
    return [&props, &owner](TestObject& object) {
        // The size is read when the rows are built, so a vector that has grown from two to three
        // properties gives "value 0" to "value 2" at the next build.
        for (size_t i = 0; i < props.size(); ++i) {
            object.addFloatProp(nullptr, QStringLiteral("value %1").arg(i), owner.changer<float>(*props[i]), true,
                                -FloatLimit, FloatLimit, 3);
        }
    };
}

QtRefPropertyEditorView* viewOf(const QtRefTreePropertyBrowser& browser)
{
    return browser.findChild<QtRefPropertyEditorView*>();
}

QTreeWidgetItem* rowNamed(const QtRefTreePropertyBrowser& browser, const QString& path)
{
    QtRefPropertyEditorView* view = viewOf(browser);
    QTreeWidgetItem* row = nullptr;
    // Each part narrows the search to the children of the row found before: "origin/x" looks for
    // "origin" at the top level, then for "x" under it. A name that itself contains a slash can't
    // be reached.
    for (const QString& name : path.split('/')) {
        row = childNamed(*view, row, name);
        if (!row) {
            return nullptr;
        }
    }
    return row;
}

QtProperty* propertyNamed(const QtRefTreePropertyBrowser& browser, const QString& path)
{
    QList<QtProperty*> level = browser.properties();
    QtProperty* property = nullptr;
    // The same walk over the properties themselves, without touching the tree widget.
    for (const QString& name : path.split('/')) {
        property = propertyIn(level, name);
        if (!property) {
            return nullptr;
        }
        level = property->subProperties();
    }
    return property;
}

QPoint cellCenter(QtRefPropertyEditorView& view, QTreeWidgetItem* row, int column)
{
    const QRect rowRect = view.visualItemRect(row);
    // The header gives the horizontal place and the row's rectangle the vertical one. A section
    // starting at 100 and 40 wide gives x = 120.
    const int x = view.header()->sectionViewportPosition(column) + view.header()->sectionSize(column) / 2;
    return QPoint(x, rowRect.center().y());
}

void clickCell(QtRefPropertyEditorView& view, QTreeWidgetItem* row, int column, Qt::MouseButton button)
{
    // Sent to the viewport, which is where an item view takes mouse events and whose coordinates
    // cellCenter returns.
    QTest::mouseClick(view.viewport(), button, Qt::NoModifier, cellCenter(view, row, column));
}

} // namespace PropertiesTesting
