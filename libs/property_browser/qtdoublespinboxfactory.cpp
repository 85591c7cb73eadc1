#include "property_browser/qtdoublespinboxfactory.h"

#include "property_browser/editorfactoryprivate.h"

#include <QDoubleSpinBox>
#include <QLocale>

class QtDoubleSpinBoxFactoryPrivate : public EditorFactoryPrivate<QDoubleSpinBox> {
public:
    QtDoubleSpinBoxFactory* q = nullptr;
};

QtDoubleSpinBoxFactory::QtDoubleSpinBoxFactory(QObject* parent)
    : QtAbstractEditorFactory<QtDoublePropertyManager>(parent)
    , d_(std::make_unique<QtDoubleSpinBoxFactoryPrivate>())
{
    d_->q = this;
}

QtDoubleSpinBoxFactory::~QtDoubleSpinBoxFactory()
{
    qDeleteAll(d_->editorToProperty.keys());
}

QWidget* QtDoubleSpinBoxFactory::createEditor(QtDoublePropertyManager* manager, QtProperty* property, QWidget* parent)
{
    QDoubleSpinBox* editor = d_->createEditor(property, parent);
    editor->setSingleStep(manager->singleStep(property));
    editor->setDecimals(manager->decimals(property));
    editor->setRange(manager->minimum(property), manager->maximum(property));
    editor->setValue(manager->value(property));
    editor->setKeyboardTracking(false);
    editor->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    connect(editor, SIGNAL(valueChanged(double)), this, SLOT(slotSetValue(double)));
    connect(editor, SIGNAL(destroyed(QObject*)), this, SLOT(slotEditorDestroyed(QObject*)));
    return editor;
}

void QtDoubleSpinBoxFactory::connectPropertyManager(QtDoublePropertyManager* manager)
{
    connect(manager, SIGNAL(valueChanged(QtProperty*,double)), this, SLOT(slotPropertyChanged(QtProperty*,double)));
    connect(manager, SIGNAL(rangeChanged(QtProperty*,double,double)), this,
            SLOT(slotRangeChanged(QtProperty*,double,double)));
    connect(manager, SIGNAL(singleStepChanged(QtProperty*,double)), this,
            SLOT(slotSingleStepChanged(QtProperty*,double)));
    connect(manager, SIGNAL(decimalsChanged(QtProperty*,int)), this, SLOT(slotDecimalsChanged(QtProperty*,int)));
}

void QtDoubleSpinBoxFactory::disconnectPropertyManager(QtDoublePropertyManager* manager)
{
    disconnect(manager, SIGNAL(valueChanged(QtProperty*,double)), this,
               SLOT(slotPropertyChanged(QtProperty*,double)));
    disconnect(manager, SIGNAL(rangeChanged(QtProperty*,double,double)), this,
               SLOT(slotRangeChanged(QtProperty*,double,double)));
    disconnect(manager, SIGNAL(singleStepChanged(QtProperty*,double)), this,
               SLOT(slotSingleStepChanged(QtProperty*,double)));
    disconnect(manager, SIGNAL(decimalsChanged(QtProperty*,int)), this, SLOT(slotDecimalsChanged(QtProperty*,int)));
}

void QtDoubleSpinBoxFactory::slotPropertyChanged(QtProperty* property, double value)
{
    const auto editors = d_->createdEditors.value(property);
    for (auto* editor : editors) {
        if (!(editor->value() == value)) {
            editor->blockSignals(true);
            editor->setValue(value);
            editor->blockSignals(false);
        }
    }
}

void QtDoubleSpinBoxFactory::slotRangeChanged(QtProperty* property, double min, double max)
{
    const QtDoublePropertyManager* manager = propertyManager(property);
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

void QtDoubleSpinBoxFactory::slotSingleStepChanged(QtProperty* property, double step)
{
    const QtDoublePropertyManager* manager = propertyManager(property);
    if (!manager) {
        return;
    }
    const auto editors = d_->createdEditors.value(property);
    for (auto* editor : editors) {
        editor->blockSignals(true);
        editor->setSingleStep(step);
        editor->blockSignals(false);
    }
}

void QtDoubleSpinBoxFactory::slotDecimalsChanged(QtProperty* property, int prec)
{
    const QtDoublePropertyManager* manager = propertyManager(property);
    if (!manager) {
        return;
    }
    const auto editors = d_->createdEditors.value(property);
    for (auto* editor : editors) {
        editor->blockSignals(true);
        editor->setDecimals(prec);
        editor->setValue(manager->value(property));
        editor->blockSignals(false);
    }
}

void QtDoubleSpinBoxFactory::slotSetValue(double value)
{
    d_->writeEditorValue(this, sender(), value);
}

void QtDoubleSpinBoxFactory::slotEditorDestroyed(QObject* object)
{
    d_->slotEditorDestroyed(object);
}
