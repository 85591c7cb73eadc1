/*
 * Gives int properties a horizontal slider and passes changes both ways. A moved slider reaches
 * the manager through slotSetValue; the manager's signals reach the open sliders through the other
 * slots, which block the slider's signals so that no change circles back.
 */
#include "property_browser/qtsliderfactory.h"

#include "property_browser/rangeeditorfactoryprivate.h"

#include <QSlider>

class QtSliderFactoryPrivate : public RangeEditorFactoryPrivate<QSlider> {
};

QtSliderFactory::QtSliderFactory(QObject* parent)
    : QtAbstractEditorFactory<QtIntPropertyManager>(parent)
    , d_(std::make_unique<QtSliderFactoryPrivate>())
{
}

QtSliderFactory::~QtSliderFactory()
{
    // keys() returns a separate list, so the loop does not depend on the map while each deleted
    // slider's destroyed signal runs slotEditorDestroyed.
    qDeleteAll(d_->editorToProperty.keys());
}

QWidget* QtSliderFactory::createEditor(QtIntPropertyManager* manager, QtProperty* property, QWidget* parent)
{
    auto* editor = new QSlider(Qt::Horizontal, parent);
    d_->initializeEditor(property, editor);
    // Filled before the connections below are made, or setting the range and value would be
    // written back to the manager as if the user had moved the slider.
    d_->showProperty(editor, manager, property);
    connect(editor, SIGNAL(valueChanged(int)), this, SLOT(slotSetValue(int)));
    connect(editor, SIGNAL(destroyed(QObject*)), this, SLOT(slotEditorDestroyed(QObject*)));
    return editor;
}

void QtSliderFactory::connectPropertyManager(QtIntPropertyManager* manager)
{
    connectIntRangeFactory(manager, this, true);
}

void QtSliderFactory::disconnectPropertyManager(QtIntPropertyManager* manager)
{
    connectIntRangeFactory(manager, this, false);
}

void QtSliderFactory::slotPropertyChanged(QtProperty* property, int value)
{
    d_->valueChanged(property, value);
}

void QtSliderFactory::slotRangeChanged(QtProperty* property, int min, int max)
{
    d_->rangeChanged(this, property, min, max);
}

void QtSliderFactory::slotSingleStepChanged(QtProperty* property, int step)
{
    d_->singleStepChanged(property, step);
}

void QtSliderFactory::slotSetValue(int value)
{
    d_->writeEditorValue(this, sender(), value);
}

void QtSliderFactory::slotEditorDestroyed(QObject* object)
{
    d_->slotEditorDestroyed(object);
}

#include "moc_qtsliderfactory.cpp"
