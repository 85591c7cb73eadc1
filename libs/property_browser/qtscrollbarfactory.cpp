/*
 * Creates scroll bars and keeps them in step with their int properties, using the bookkeeping in
 * d_. Manager changes arrive in the slots for value, range and single step and go to the editors;
 * a moved bar goes the other way through slotSetValue.
 */
#include "property_browser/qtscrollbarfactory.h"

#include "property_browser/rangeeditorfactoryprivate.h"

#include <QScrollBar>

class QtScrollBarFactoryPrivate : public RangeEditorFactoryPrivate<QScrollBar> {
};

QtScrollBarFactory::QtScrollBarFactory(QObject* parent)
    : QtAbstractEditorFactory<QtIntPropertyManager>(parent)
    , d_(std::make_unique<QtScrollBarFactoryPrivate>())
{
}

QtScrollBarFactory::~QtScrollBarFactory()
{
    // keys() returns a copy, so the loop is not disturbed if slotEditorDestroyed changes the map
    // while the editors are being deleted.
    qDeleteAll(d_->editorToProperty.keys());
}

QWidget* QtScrollBarFactory::createEditor(QtIntPropertyManager* manager, QtProperty* property, QWidget* parent)
{
    auto* editor = new QScrollBar(Qt::Horizontal, parent);
    d_->initializeEditor(property, editor);
    // Comes before valueChanged is connected, so filling the bar is not mistaken for a user's edit
    // and written back.
    d_->showProperty(editor, manager, property);
    connect(editor, SIGNAL(valueChanged(int)), this, SLOT(slotSetValue(int)));
    connect(editor, SIGNAL(destroyed(QObject*)), this, SLOT(slotEditorDestroyed(QObject*)));
    return editor;
}

void QtScrollBarFactory::connectPropertyManager(QtIntPropertyManager* manager)
{
    connectIntRangeFactory(manager, this, true);
}

void QtScrollBarFactory::disconnectPropertyManager(QtIntPropertyManager* manager)
{
    connectIntRangeFactory(manager, this, false);
}

void QtScrollBarFactory::slotPropertyChanged(QtProperty* property, int value)
{
    d_->valueChanged(property, value);
}

void QtScrollBarFactory::slotRangeChanged(QtProperty* property, int min, int max)
{
    d_->rangeChanged(this, property, min, max);
}

void QtScrollBarFactory::slotSingleStepChanged(QtProperty* property, int step)
{
    d_->singleStepChanged(property, step);
}

void QtScrollBarFactory::slotSetValue(int value)
{
    // sender() names the scroll bar only while its signal is being delivered; a direct call of
    // this slot would pass null.
    d_->writeEditorValue(this, sender(), value);
}

void QtScrollBarFactory::slotEditorDestroyed(QObject* object)
{
    d_->slotEditorDestroyed(object);
}

#include "moc_qtscrollbarfactory.cpp"
