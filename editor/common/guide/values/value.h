#pragma once

#include "common/guide/values/value_limits.h"

#include "particle_layout_model/guide/core/value_type_table.h"

#include <boost/core/noncopyable.hpp>
#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <QObject>

#include <memory>

class QTimer;
class QWidget;
class Ui_EmitterGuide_Value;

namespace Plm::Eg {
class Value;
}

namespace Ple {

class EmitterGuide;

namespace Eg {

class ValueBase;

// The kind editor a switcher shows: the kind and the colour mode it was built for.
struct KindWidgetHolder {
    Plm::Eg::ValueKind kind = Plm::Eg::ValueKind::Fixed;
    bool colour = false;
    std::unique_ptr<ValueBase> widget;
};

// The editor of one guide value: the kind editor of the value's current kind object, the "..."
// button whose menu switches the kind (among the kinds the value allows and the custom values it
// may use), and the "OnInit" option. A refresh keeps the kind editor while the value keeps its
// kind object and colour mode, and builds a new one otherwise.
class Value : public QObject, private boost::noncopyable {
    Q_OBJECT

public:
    static constexpr int HighlightDelayMs = 100;

    // Builds the form on container; limits go to the kind editors that edit numbers. The creator
    // sets the model next.
    Value(EmitterGuide* panel, QWidget* container, ValueLimits limits);
    ~Value() override;

    // A value: kept and refreshed. Null: the kind editor and its controls go; the next value gets
    // a new kind editor.
    void setModel(Plm::Eg::Value* model);
    void updateFromModel();

    Plm::Eg::Value* model() const { return model_; }
    Ui_EmitterGuide_Value& form() const { return *form_; }
    // The kind editor shown, or null.
    ValueBase* kindWidget() const { return holder_ ? holder_->widget.get() : nullptr; }
    const ValueLimits& limits() const { return limits_; }

Q_SIGNALS:
    // Opens the editor of a kind that edits a generated block (a curve, path or area).
    void highlightButton();

private Q_SLOTS:
    void storedOnInitChanged(int state);
    void typePressed();
    void onHighlightButton();

private:
    // A choice of the kind menu: a kind, the colour form of the fixed kind, or a custom value.
    enum class Choice { Kind, FixedColour, OverCustomValue, CustomValue };

    bool isReflected() const;
    void rebuildKindWidget();
    std::unique_ptr<ValueBase> createKindWidget(Plm::Eg::ValueKind kind, bool colour);
    void applyChoice(Choice choice, int kind, const boost::uuids::uuid& customValue);
    void chooseKind(Plm::Eg::ValueKind kind);
    void chooseFixed();
    void chooseFixedColour();
    void bindCustomValue(const boost::uuids::uuid& id, bool over);
    void commitEdit() const;

    EmitterGuide* panel_;
    QWidget* container_;
    std::unique_ptr<Ui_EmitterGuide_Value> form_;
    Plm::Eg::Value* model_ = nullptr;
    std::unique_ptr<KindWidgetHolder> holder_;
    boost::optional<boost::uuids::uuid> cachedId_;
    bool refreshing_ = false;
    ValueLimits limits_;
    QTimer* highlightTimer_ = nullptr;
};

} // namespace Eg
} // namespace Ple
