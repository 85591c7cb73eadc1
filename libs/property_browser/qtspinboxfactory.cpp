#include "property_browser/qtspinboxfactory.h"

#include "property_browser/editorfactoryprivate.h"

#include <QSpinBox>

class QtSpinBoxFactoryPrivate : public EditorFactoryPrivate<QSpinBox> {
public:
    QtSpinBoxFactory* q = nullptr;
};

QtSpinBoxFactory::QtSpinBoxFactory(QObject* parent)
    : QtAbstractEditorFactory<QtIntPropertyManager>(parent)
    , d_(std::make_unique<QtSpinBoxFactoryPrivate>())
{
    d_->q = this;
}

QtSpinBoxFactory::~QtSpinBoxFactory()
{
    qDeleteAll(d_->editorToProperty.keys());
}

QWidget* QtSpinBoxFactory::createEditor(QtIntPropertyManager* manager, QtProperty* property, QWidget* parent)
{
    QSpinBox* editor = d_->createEditor(property, parent);
    editor->setSingleStep(manager->singleStep(property));
    editor->setRange(manager->minimum(property), manager->maximum(property));
    editor->setValue(manager->value(property));
    editor->setKeyboardTracking(false);
    connect(editor, SIGNAL(valueChanged(int)), this, SLOT(slotSetValue(int)));
    connect(editor, SIGNAL(destroyed(QObject*)), this, SLOT(slotEditorDestroyed(QObject*)));
    return editor;
}

void QtSpinBoxFactory::connectPropertyManager(QtIntPropertyManager* manager)
{
    connect(manager, SIGNAL(valueChanged(QtProperty*,int)), this, SLOT(slotPropertyChanged(QtProperty*,int)));
    connect(manager, SIGNAL(rangeChanged(QtProperty*,int,int)), this, SLOT(slotRangeChanged(QtProperty*,int,int)));
    connect(manager, SIGNAL(singleStepChanged(QtProperty*,int)), this, SLOT(slotSingleStepChanged(QtProperty*,int)));
}

void QtSpinBoxFactory::disconnectPropertyManager(QtIntPropertyManager* manager)
{
    disconnect(manager, SIGNAL(valueChanged(QtProperty*,int)), this, SLOT(slotPropertyChanged(QtProperty*,int)));
    disconnect(manager, SIGNAL(rangeChanged(QtProperty*,int,int)), this,
               SLOT(slotRangeChanged(QtProperty*,int,int)));
    disconnect(manager, SIGNAL(singleStepChanged(QtProperty*,int)), this,
               SLOT(slotSingleStepChanged(QtProperty*,int)));
}

void QtSpinBoxFactory::slotPropertyChanged(QtProperty* property, int value)
{
    const auto editors = d_->createdEditors.value(property);
    for (auto* editor : editors) {
        if (editor->value() != value) {
            editor->blockSignals(true);
            editor->setValue(value);
            editor->blockSignals(false);
        }
    }
}

void QtSpinBoxFactory::slotRangeChanged(QtProperty* property, int min, int max)
{
    const QtIntPropertyManager* manager = propertyManager(property);
    if (!manager) {
        return;
    }
    const auto editors = d_->createdEditors.value(property);
    for (auto* editor : editors) {
        editor->blockSignals(true);
        editor->setRange(min, max);
        editor->setValue(manager->value(property));
        editor->blockSignals(false);
    }
}

void QtSpinBoxFactory::slotSingleStepChanged(QtProperty* property, int step)
{
    const auto editors = d_->createdEditors.value(property);
    for (auto* editor : editors) {
        editor->blockSignals(true);
        editor->setSingleStep(step);
        editor->blockSignals(false);
    }
}

void QtSpinBoxFactory::slotSetValue(int value)
{
    d_->writeEditorValue(this, sender(), value);
}

void QtSpinBoxFactory::slotEditorDestroyed(QObject* object)
{
    d_->slotEditorDestroyed(object);
}
