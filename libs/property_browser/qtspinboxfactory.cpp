/*
 * Gives int properties a spin box and passes changes both ways. A finished edit goes through
 * slotSetValue to the manager, whose signals then update every open spin box of that property
 * through the remaining slots.
 */
#include "property_browser/qtspinboxfactory.h"

#include "property_browser/rangeeditorfactoryprivate.h"

#include <QSpinBox>

class QtSpinBoxFactoryPrivate : public RangeEditorFactoryPrivate<QSpinBox> {
};

QtSpinBoxFactory::QtSpinBoxFactory(QObject* parent)
    : QtAbstractEditorFactory<QtIntPropertyManager>(parent)
    , d_(std::make_unique<QtSpinBoxFactoryPrivate>())
{
}

QtSpinBoxFactory::~QtSpinBoxFactory()
{
    // Runs while d_ still exists, since each deletion emits destroyed and so calls
    // slotEditorDestroyed, which uses d_.
    qDeleteAll(d_->editorToProperty.keys());
}

QWidget* QtSpinBoxFactory::createEditor(QtIntPropertyManager* manager, QtProperty* property, QWidget* parent)
{
    QSpinBox* editor = d_->createEditor(property, parent);
    // Also turns keyboard tracking off, so typing 120 gives one valueChanged(120) at the end
    // instead of 1, 12 and 120 in turn. Connecting afterwards keeps this first filling away from
    // the manager.
    d_->showProperty(editor, manager, property);
    connect(editor, SIGNAL(valueChanged(int)), this, SLOT(slotSetValue(int)));
    connect(editor, SIGNAL(destroyed(QObject*)), this, SLOT(slotEditorDestroyed(QObject*)));
    return editor;
}

void QtSpinBoxFactory::connectPropertyManager(QtIntPropertyManager* manager)
{
    connectIntRangeFactory(manager, this, true);
}

void QtSpinBoxFactory::disconnectPropertyManager(QtIntPropertyManager* manager)
{
    connectIntRangeFactory(manager, this, false);
}

void QtSpinBoxFactory::slotPropertyChanged(QtProperty* property, int value)
{
    d_->valueChanged(property, value);
}

void QtSpinBoxFactory::slotRangeChanged(QtProperty* property, int min, int max)
{
    d_->rangeChanged(this, property, min, max);
}

void QtSpinBoxFactory::slotSingleStepChanged(QtProperty* property, int step)
{
    d_->singleStepChanged(property, step);
}

void QtSpinBoxFactory::slotSetValue(int value)
{
    d_->writeEditorValue(this, sender(), value);
}

void QtSpinBoxFactory::slotEditorDestroyed(QObject* object)
{
    d_->slotEditorDestroyed(object);
}

#include "moc_qtspinboxfactory.cpp"
