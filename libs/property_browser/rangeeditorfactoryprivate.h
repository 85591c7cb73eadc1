#pragma once

// The shared implementation of the factories whose editors show a number within a range and step
// by a single step: spin boxes, sliders and scroll bars for int properties, double spin boxes for
// double properties. Included by those factories' sources only; each factory keeps its own slots
// and passes them the work.

#include "property_browser/editorfactoryprivate.h"
#include "property_browser/qtabstracteditorfactory.h"

#include <QAbstractSpinBox>

#include <initializer_list>
#include <type_traits>

// A manager signal and the factory slot it reaches, as SIGNAL() and SLOT() texts.
struct QtSignalToSlot {
    const char* signal;
    const char* slot;
};

// Connects (or, with connectThem false, disconnects) each of the manager's signals to its slot.
inline void connectSignalsToSlots(const QObject* manager, const QObject* factory,
                                  std::initializer_list<QtSignalToSlot> connections, bool connectThem)
{
    for (const QtSignalToSlot& c : connections) {
        if (connectThem) {
            QObject::connect(manager, c.signal, factory, c.slot);
        } else {
            QObject::disconnect(manager, c.signal, factory, c.slot);
        }
    }
}

// The connections of an int manager to the slots of an int range factory.
inline void connectIntRangeFactory(const QObject* manager, const QObject* factory, bool connectThem)
{
    connectSignalsToSlots(manager, factory,
                          {{SIGNAL(valueChanged(QtProperty*,int)), SLOT(slotPropertyChanged(QtProperty*,int))},
                           {SIGNAL(rangeChanged(QtProperty*,int,int)), SLOT(slotRangeChanged(QtProperty*,int,int))},
                           {SIGNAL(singleStepChanged(QtProperty*,int)), SLOT(slotSingleStepChanged(QtProperty*,int))}},
                          connectThem);
}

template <class Editor>
class RangeEditorFactoryPrivate : public EditorFactoryPrivate<Editor> {
public:
    // Editors with decimals (double spin boxes) get them between the step and the range; spin
    // boxes announce a value only when editing finishes or the arrows step.
    template <class Manager>
    void showProperty(Editor* editor, const Manager* manager, QtProperty* property) const
    {
        editor->setSingleStep(manager->singleStep(property));
        if constexpr (requires { editor->setDecimals(0); }) {
            editor->setDecimals(manager->decimals(property));
        }
        editor->setRange(manager->minimum(property), manager->maximum(property));
        editor->setValue(manager->value(property));
        if constexpr (std::is_base_of_v<QAbstractSpinBox, Editor>) {
            editor->setKeyboardTracking(false);
        }
    }

    // Runs update on each open editor of the property with the editor's signals blocked.
    template <class Update>
    void updateEditors(QtProperty* property, Update update) const
    {
        const auto editors = this->createdEditors.value(property);
        for (Editor* editor : editors) {
            editor->blockSignals(true);
            update(editor);
            editor->blockSignals(false);
        }
    }

    // The new value reaches the open editors; spin boxes that show it already are left alone, so
    // that their text is not written again.
    template <class Value>
    void valueChanged(QtProperty* property, Value value) const
    {
        const auto editors = this->createdEditors.value(property);
        for (Editor* editor : editors) {
            if constexpr (std::is_base_of_v<QAbstractSpinBox, Editor>) {
                if (editor->value() == value) {
                    continue;
                }
            }
            editor->blockSignals(true);
            editor->setValue(value);
            editor->blockSignals(false);
        }
    }

    // The new range reaches the open editors with the manager's value; nothing while the factory
    // does not serve the property's manager.
    template <class Manager, class Value>
    void rangeChanged(const QtAbstractEditorFactory<Manager>* factory, QtProperty* property, Value min,
                      Value max) const
    {
        const Manager* manager = factory->propertyManager(property);
        if (!manager) {
            return;
        }
        updateEditors(property, [&](Editor* editor) {
            editor->setRange(min, max);
            editor->setValue(manager->value(property));
        });
    }

    template <class Value>
    void singleStepChanged(QtProperty* property, Value step) const
    {
        updateEditors(property, [step](Editor* editor) { editor->setSingleStep(step); });
    }
};
