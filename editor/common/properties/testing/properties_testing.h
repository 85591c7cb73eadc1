#pragma once

#include "common/properties/sheet/property_browser_object.h"

#include "particle_layout_model/props/prop.h"
#include "particle_layout_model/props/prop_changer.h"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTreeWidgetItem;
class QtRefPropertyEditorView;
class QtRefTreePropertyBrowser;

namespace PropertiesTesting {

// The columns of the property sheets: values, the action button and the link button.
inline constexpr int ValueColumn = 1;
inline constexpr int ActionColumn = 2;
inline constexpr int LinkColumn = 3;

// Model properties of every type a row shows, owned together; each setter is an edit (override
// set or cleared, then touched), and every touch gives the owner a new revision.
class TestProps : public Plm::PropsOwner {
public:
    TestProps();
    ~TestProps();

    void touch(bool deep) override;
    const boost::uuids::uuid& revision() const { return revision_; }
    int touches() const { return touches_; }

    // A changer of the property through an edit, which calls record first with the value.
    template <typename T>
    std::unique_ptr<Plm::PropChanger<T>> changer(Plm::PropBaseTyped<T>& prop)
    {
        return Plm::makePropChanger(prop, [this, &prop](const boost::optional<T>& value) {
            ++writes;
            prop.edit(value);
        });
    }

    enum class Quality : uint8_t { Low = 10, Mid = 20, High = 30 };

    Plm::Prop<unsigned int> count{*this, 3u};
    Plm::Prop<float> size{*this, 1.5f, Plm::ExternalMode::Internal};
    Plm::Prop<bool> visible{*this, true};
    Plm::Prop<std::string> title{*this, std::string("spark")};
    Plm::Prop<std::string> texture{*this, std::string("textures/spark.png")};
    Plm::Prop<Quality> quality{*this, Quality::Mid};
    Plm::Prop<glm::vec2> origin{*this, glm::vec2(0.5f, 0.5f)};
    Plm::Prop<glm::vec3> color{*this, glm::vec3(1.0f, 0.5f, 0.25f)};
    Plm::Prop<glm::quat> rotation{*this, glm::quat(1.0f, 0.0f, 0.0f, 0.0f)};
    Plm::SharedProp<float> shared{*this, 2.0f};
    Plm::SharedProp<glm::vec2> anchor{*this, glm::vec2(0.0f)};
    // Writes through any changer of this object.
    int writes = 0;

private:
    boost::uuids::uuid revision_{};
    int touches_ = 0;
};

// An object of the panel whose rows the test's build function makes; it records the calls the
// panel makes and counts the edits the sheet reports.
class TestObject : public Ple::PropertyBrowserObject {
public:
    using Build = std::function<void(TestObject& object)>;

    explicit TestObject(Build build = {}, QObject* parent = nullptr);

    bool isValid() const override { return valid; }
    Ple::Project* project() const override { return nullptr; }
    boost::optional<boost::uuids::uuid> objectRevision() const override;
    void initPropertiesImpl(Ple::PropertyBrowser* browser) override;
    void deinitPropertiesImpl() override;
    void updateProperties() override;
    bool isReflection() const override { return reflection; }
    void propsEdited() override;
    boost::optional<boost::uuids::uuid> editedBlockId() const override { return blockId; }

    Build build;
    // Gives the object's revision; none when empty.
    std::function<boost::optional<boost::uuids::uuid>()> revision;
    std::function<void()> onEdited;
    bool valid = true;
    bool reflection = false;
    boost::optional<boost::uuids::uuid> blockId;
    // "init", "deinit", "update" and "edited", in call order.
    std::vector<std::string> calls;
    int edits = 0;
};

// The enumeration items of TestProps::quality: "low", "mid", "high".
const std::vector<Ple::PropertyBrowserObject::EnumItem>& qualityItems();

// Adds one row of every kind for props under the names "count", "size", "visible", "title",
// "texture", "quality", "origin", "color", "rotation", "shared" (with link icons on "size",
// "origin", "color" and "rotation") and returns the build function.
TestObject::Build everyRowKind(TestProps& props);
// count float rows named "value 0", "value 1", ... over the owner's properties.
TestObject::Build floatRows(std::vector<std::unique_ptr<Plm::Prop<float>>>& props, TestProps& owner);

// The tree of a browser.
QtRefPropertyEditorView* viewOf(const QtRefTreePropertyBrowser& browser);
// The tree row of the top-level (or nested, "group/component") property named path; null when
// there is none.
QTreeWidgetItem* rowNamed(const QtRefTreePropertyBrowser& browser, const QString& path);
// The property of the row named path; null when there is none.
QtProperty* propertyNamed(const QtRefTreePropertyBrowser& browser, const QString& path);
// The centre of a cell in the view's viewport.
QPoint cellCenter(QtRefPropertyEditorView& view, QTreeWidgetItem* row, int column);
// A press and release in the cell.
void clickCell(QtRefPropertyEditorView& view, QTreeWidgetItem* row, int column, Qt::MouseButton button = Qt::LeftButton);

} // namespace PropertiesTesting
