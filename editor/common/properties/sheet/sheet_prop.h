#pragma once

#include "common/properties/sheet/property_browser_object.h"

#include "particle_layout_model/props/prop_changer.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <cstddef>
#include <vector>

namespace Ple {

// One row of the sheet: binds its property of the panel to one value of the model. None of the
// properties is owned.
class PropertyBrowserObject::SheetProp : private boost::noncopyable {
public:
    SheetProp(PropertyBrowser* browser, QtProperty* parentProperty, QtProperty* topProperty, QtProperty* property)
        : browser(browser)
        , parentProperty(parentProperty)
        , topProperty(topProperty)
        , property(property)
    {
    }
    virtual ~SheetProp() = default;

    // Writes the value shown in the panel into the model.
    virtual void applyValue() = 0;
    // Shows the model's value in the panel.
    virtual void updateValue() = 0;
    virtual void resetOverride() = 0;
    virtual bool hasOverride() const = 0;
    virtual bool isExternal() const = 0;
    // Whether the value's property follows the object's reflection source.
    virtual bool isShared() const = 0;
    virtual void setExternal(bool external) = 0;

    // The readers take their managers from it.
    PropertyBrowser* const browser;
    // The property the row's property was placed under; null at the top level.
    QtProperty* const parentProperty;
    // Carries the modified flag and the change handler: the group for a component row, else
    // the row's own property.
    QtProperty* const topProperty;
    QtProperty* const property;
    // Runs after an edit or a revert of the row; may be empty.
    std::function<void()> changedHandler;
};

// How many component properties the reader of a value type shows.
template <typename T>
inline constexpr std::size_t SheetComponentCount = 0;
template <>
inline constexpr std::size_t SheetComponentCount<glm::vec2> = 2;
template <>
inline constexpr std::size_t SheetComponentCount<glm::vec3> = 3;
// Axis x, y, z and the angle in degrees.
template <>
inline constexpr std::size_t SheetComponentCount<glm::quat> = 4;

// Moves a value of type T between the panel and the changer of its row: the default reader of
// the type reads the browser's manager for the type (the double manager for every component, the
// row's own text or path manager for a text).
template <typename T>
class PropertyBrowserObject::SheetPropReader : private boost::noncopyable {
public:
    virtual ~SheetPropReader() = default;

    // Panel to model.
    virtual void apply(SheetPropTyped<T>& row);
    // Model to panel.
    virtual void update(SheetPropTyped<T>& row);

    // The component properties in component order, set by the add operation.
    std::array<QtProperty*, SheetComponentCount<T>> components{};
};

// A row of one typed value: it owns the value's changer and reader.
template <typename T>
class PropertyBrowserObject::SheetPropTyped final : public SheetProp {
public:
    SheetPropTyped(PropertyBrowser* browser, QtProperty* parentProperty, QtProperty* topProperty, QtProperty* property,
                   std::unique_ptr<Plm::PropChanger<T>> changer, std::unique_ptr<SheetPropReader<T>> reader)
        : SheetProp(browser, parentProperty, topProperty, property)
        , changer_(std::move(changer))
        , reader_(std::move(reader))
    {
    }

    void applyValue() override { reader_->apply(*this); }
    void updateValue() override { reader_->update(*this); }
    void resetOverride() override { changer_->resetOverride(); }
    bool hasOverride() const override { return changer_->hasOverride(); }
    bool isExternal() const override { return changer_->isExternal(); }
    bool isShared() const override { return changer_->isShared(); }
    void setExternal(bool external) override { changer_->setExternal(external); }

    Plm::PropChanger<T>& changer() const { return *changer_; }
    SheetPropReader<T>& reader() const { return *reader_; }

private:
    // Declared first: destroyed after the reader.
    std::unique_ptr<Plm::PropChanger<T>> changer_;
    std::unique_ptr<SheetPropReader<T>> reader_;
};

// One component of a vector or rotation: every edit applies the whole compound row, which shows
// and reverts the value; the component itself reads nothing.
class PropertyBrowserObject::SheetSubProp final : public SheetProp {
public:
    SheetSubProp(PropertyBrowser* browser, QtProperty* parentProperty, QtProperty* topProperty, QtProperty* property,
                 SheetProp* compound)
        : SheetProp(browser, parentProperty, topProperty, property)
        , compound_(compound)
    {
    }

    void applyValue() override { compound_->applyValue(); }
    void updateValue() override {}
    void resetOverride() override {}
    bool hasOverride() const override { return false; }
    bool isExternal() const override { return false; }
    bool isShared() const override { return false; }
    void setExternal(bool) override {}

private:
    SheetProp* compound_;
};

// A row whose value is edited elsewhere: the editor's callbacks apply and show it; the changer
// gives the override, revert, external and shared state.
class PropertyBrowserObject::SheetPropCustom final : public SheetProp {
public:
    SheetPropCustom(PropertyBrowser* browser, QtProperty* parentProperty, QtProperty* topProperty, QtProperty* property,
                    std::unique_ptr<Plm::PropChangerBase> changer, std::function<void()> apply,
                    std::function<void()> update)
        : SheetProp(browser, parentProperty, topProperty, property)
        , changer_(std::move(changer))
        , apply_(std::move(apply))
        , update_(std::move(update))
    {
    }

    void applyValue() override { apply_(); }
    void updateValue() override { update_(); }
    void resetOverride() override { changer_->resetOverride(); }
    bool hasOverride() const override { return changer_->hasOverride(); }
    bool isExternal() const override { return changer_->isExternal(); }
    bool isShared() const override { return changer_->isShared(); }
    void setExternal(bool external) override { changer_->setExternal(external); }

private:
    std::unique_ptr<Plm::PropChangerBase> changer_;
    std::function<void()> apply_;
    std::function<void()> update_;
};

// An enumeration row: entry i of the enumeration manager stands for values[i] of the model.
class PropertyBrowserObject::SheetPropEnumReader final : public SheetPropReader<int> {
public:
    explicit SheetPropEnumReader(std::vector<int> values)
        : values_(std::move(values))
    {
    }

    // Writes the chosen entry's value; nothing for an index outside the list.
    void apply(SheetPropTyped<int>& row) override;
    // Shows the first entry of the model's value; keeps the shown entry for a value not listed.
    void update(SheetPropTyped<int>& row) override;

    // The first entry holding the value; none when no entry does.
    boost::optional<int> indexOf(int value) const;

private:
    std::vector<int> values_;
};

// A texture path row of the file manager: stored with every backslash turned into '/', shown as
// stored.
class PropertyBrowserObject::SheetFilePropReader final : public SheetPropReader<std::string> {
public:
    void apply(SheetPropTyped<std::string>& row) override;
    void update(SheetPropTyped<std::string>& row) override;
};

// The default readers are compiled once, in the sheet's own source.
extern template class PropertyBrowserObject::SheetPropReader<int>;
extern template class PropertyBrowserObject::SheetPropReader<float>;
extern template class PropertyBrowserObject::SheetPropReader<bool>;
extern template class PropertyBrowserObject::SheetPropReader<std::string>;
extern template class PropertyBrowserObject::SheetPropReader<glm::vec2>;
extern template class PropertyBrowserObject::SheetPropReader<glm::vec3>;
extern template class PropertyBrowserObject::SheetPropReader<glm::quat>;

} // namespace Ple
