/*
 * Opens double spin boxes and keeps their value, range, step and decimals in step with the
 * manager. Manager signals enter through the four slots wired by connectDoubleManager, and a
 * user's edit enters through slotSetValue. Most of the work on the open editors is passed to the
 * shared range editor base.
 */
#include "property_browser/qtdoublespinboxfactory.h"

#include "property_browser/rangeeditorfactoryprivate.h"

#include <QDoubleSpinBox>
#include <QLocale>

class QtDoubleSpinBoxFactoryPrivate : public RangeEditorFactoryPrivate<QDoubleSpinBox> {
};

namespace {

void connectDoubleManager(const QObject* manager, const QObject* factory, bool connectThem)
{
    // Connecting and disconnecting share this one table, so a signal added here is also released
    // again. The signatures are matched as strings at run time, so they must agree with the
    // declarations.
    connectSignalsToSlots(
        manager, factory,
        {{SIGNAL(valueChanged(QtProperty*,double)), SLOT(slotPropertyChanged(QtProperty*,double))},
         {SIGNAL(rangeChanged(QtProperty*,double,double)), SLOT(slotRangeChanged(QtProperty*,double,double))},
         {SIGNAL(singleStepChanged(QtProperty*,double)), SLOT(slotSingleStepChanged(QtProperty*,double))},
         {SIGNAL(decimalsChanged(QtProperty*,int)), SLOT(slotDecimalsChanged(QtProperty*,int))}},
        connectThem);
}

} // namespace

QtDoubleSpinBoxFactory::QtDoubleSpinBoxFactory(QObject* parent)
    : QtAbstractEditorFactory<QtDoublePropertyManager>(parent)
    , d_(std::make_unique<QtDoubleSpinBoxFactoryPrivate>())
{
}

QtDoubleSpinBoxFactory::~QtDoubleSpinBoxFactory()
{
    // Works on a copied key list, since deleting an editor calls slotEditorDestroyed during the
    // loop.
    qDeleteAll(d_->editorToProperty.keys());
}

QWidget* QtDoubleSpinBoxFactory::createEditor(QtDoublePropertyManager* manager, QtProperty* property, QWidget* parent)
{
    QDoubleSpinBox* editor = d_->createEditor(property, parent);
    // Filled before valueChanged is connected; otherwise the initial range and value could be
    // written back to the property.
    d_->showProperty(editor, manager, property);
    // Gives the full stop that the manager's valueText uses too, whatever the default locale is.
    editor->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    connect(editor, SIGNAL(valueChanged(double)), this, SLOT(slotSetValue(double)));
    connect(editor, SIGNAL(destroyed(QObject*)), this, SLOT(slotEditorDestroyed(QObject*)));
    return editor;
}

void QtDoubleSpinBoxFactory::connectPropertyManager(QtDoublePropertyManager* manager)
{
    connectDoubleManager(manager, this, true);
}

void QtDoubleSpinBoxFactory::disconnectPropertyManager(QtDoublePropertyManager* manager)
{
    connectDoubleManager(manager, this, false);
}

void QtDoubleSpinBoxFactory::slotPropertyChanged(QtProperty* property, double value)
{
    d_->valueChanged(property, value);
}

void QtDoubleSpinBoxFactory::slotRangeChanged(QtProperty* property, double min, double max)
{
    d_->rangeChanged(this, property, min, max);
}

// Unlike the int factories, a step change is dropped while the factory no longer serves the
// property's manager.
void QtDoubleSpinBoxFactory::slotSingleStepChanged(QtProperty* property, double step)
{
    if (propertyManager(property)) {
        d_->singleStepChanged(property, step);
    }
}

void QtDoubleSpinBoxFactory::slotDecimalsChanged(QtProperty* property, int prec)
{
    const QtDoublePropertyManager* manager = propertyManager(property);
    if (!manager) {
        return;
    }
    d_->updateEditors(property, [&](QDoubleSpinBox* editor) {
        // The decimals come first because QDoubleSpinBox rounds its value to them. The value is
        // then read again from the manager: 1.256 is held as 1.26 at 2 decimals, and going to 3
        // would show 1.260 without this second step.
        editor->setDecimals(prec);
        editor->setValue(manager->value(property));
    });
}

void QtDoubleSpinBoxFactory::slotSetValue(double value)
{
    d_->writeEditorValue(this, sender(), value);
}

void QtDoubleSpinBoxFactory::slotEditorDestroyed(QObject* object)
{
    d_->slotEditorDestroyed(object);
}

#include "moc_qtdoublespinboxfactory.cpp"
