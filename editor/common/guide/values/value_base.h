#pragma once

#include "particle_layout_model/guide/values/value.h"

#include <boost/uuid/uuid.hpp>

#include <QObject>

#include <array>
#include <functional>
#include <typeinfo>

namespace Plm::Eg {
class ReflBase;
}

namespace Ple {

class EmitterGuide;
class QDoubleSpinBoxExt;

namespace Eg {

class ReflectedWidget;

// The editor of one guide value's kind object, which the value kind switcher builds inside its
// container for the value's current kind, refreshes and deletes. Each editor builds its form on
// the container (the controls belong to the container) and edits the model through its setters;
// a change is followed by the commit and update pair, whose refresh brings every editor up to
// date. The panel may be null: edits then reach the model without commit, update or reflection
// marks.
class ValueBase : public QObject {
public:
    explicit ValueBase(EmitterGuide* panel);
    ~ValueBase() override;

    // Binds the kind object, then refreshes; null is stored without a refresh (the editor then
    // ignores its controls). A kind object of another class throws std::bad_cast.
    virtual void setModel(Plm::Eg::Value::ValuesBase* model) = 0;
    // Writes the model's state into the controls; nothing without a model.
    virtual void updateFromModel() = 0;

    EmitterGuide* panel() const { return panel_; }

protected:
    // The kind object as the editor's model class: null for null, std::bad_cast for another class.
    template <typename T>
    static T* modelCast(Plm::Eg::Value::ValuesBase* model)
    {
        return model ? &dynamic_cast<T&>(*model) : nullptr;
    }

    // The panel shows a reflecting emitter: frames show overrides.
    bool isReflection() const;
    // The frame shows the record's override when the emitter is a reflection, else nothing.
    void showRefl(ReflectedWidget& frame, const Plm::Eg::ReflBase& refl) const;
    // Marks the edit button of a generated block while the properties panel edits that block;
    // nothing without a panel.
    void markEditing(QWidget& button, const boost::uuids::uuid& blockId) const;
    // Selects the generated block in the scheme (when it holds it) for the properties panel.
    void selectBlock(const boost::uuids::uuid& blockId) const;
    // The commit and update pair after a change.
    void commitEdit() const;
    // The spin boxes of the first n components show their values; the others hide (the first
    // always shows).
    static void showComponents(const std::array<QDoubleSpinBoxExt*, 3>& spins, unsigned int n,
                               const std::function<float(unsigned int)>& component);

private:
    EmitterGuide* panel_;
};

// The base of the kind editors of one model class: binds the kind object cast to it, and runs
// the model calls of their buttons and frames.
template <typename Model>
class ValueOf : public ValueBase {
public:
    void setModel(Plm::Eg::Value::ValuesBase* model) override;

protected:
    explicit ValueOf(EmitterGuide* panel)
        : ValueBase(panel)
    {
    }

    Model* model() const { return model_; }
    // Drops an override through the model, then commits; nothing without a model.
    template <typename Drop>
    void discard(Drop drop)
    {
        if (model_) {
            drop(*model_);
            commitEdit();
        }
    }
    // Selects the generated block the model names; nothing without a model.
    void selectBlockOf(const boost::uuids::uuid& (Model::*blockId)() const)
    {
        if (model_) {
            selectBlock((model_->*blockId)());
        }
    }

private:
    Model* model_ = nullptr;
};

// Out of the class, so that only the editor's own source, where the model class is complete,
// instantiates it.
template <typename Model>
void ValueOf<Model>::setModel(Plm::Eg::Value::ValuesBase* model)
{
    model_ = modelCast<Model>(model);
    if (model_) {
        updateFromModel();
    }
}

} // namespace Eg
} // namespace Ple
