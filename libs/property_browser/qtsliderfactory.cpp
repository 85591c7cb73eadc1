#include "property_browser/qtsliderfactory.h"

#include "property_browser/editorfactoryprivate.h"

#include <QSlider>

class QtSliderFactoryPrivate : public EditorFactoryPrivate<QSlider> {
public:
    QtSliderFactory* q = nullptr;
};

QtSliderFactory::QtSliderFactory(QObject* parent)
    : QtAbstractEditorFactory<QtIntPropertyManager>(parent)
    , d_(std::make_unique<QtSliderFactoryPrivate>())
{
    d_->q = this;
}

QtSliderFactory::~QtSliderFactory()
{
    qDeleteAll(d_->editorToProperty.keys());
}

QWidget* QtSliderFactory::createEditor(QtIntPropertyManager* manager, QtProperty* property, QWidget* parent)
{
    auto* editor = new QSlider(Qt::Horizontal, parent);
    d_->initializeEditor(property, editor);
    editor->setSingleStep(manager->singleStep(property));
    editor->setRange(manager->minimum(property), manager->maximum(property));
    editor->setValue(manager->value(property));
    connect(editor, SIGNAL(valueChanged(int)), this, SLOT(slotSetValue(int)));
    connect(editor, SIGNAL(destroyed(QObject*)), this, SLOT(slotEditorDestroyed(QObject*)));
    return editor;
}

void QtSliderFactory::connectPropertyManager(QtIntPropertyManager* manager)
{
    connect(manager, SIGNAL(valueChanged(QtProperty*,int)), this, SLOT(slotPropertyChanged(QtProperty*,int)));
    connect(manager, SIGNAL(rangeChanged(QtProperty*,int,int)), this, SLOT(slotRangeChanged(QtProperty*,int,int)));
    connect(manager, SIGNAL(singleStepChanged(QtProperty*,int)), this, SLOT(slotSingleStepChanged(QtProperty*,int)));
}

void QtSliderFactory::disconnectPropertyManager(QtIntPropertyManager* manager)
{
    disconnect(manager, SIGNAL(valueChanged(QtProperty*,int)), this, SLOT(slotPropertyChanged(QtProperty*,int)));
    disconnect(manager, SIGNAL(rangeChanged(QtProperty*,int,int)), this,
               SLOT(slotRangeChanged(QtProperty*,int,int)));
    disconnect(manager, SIGNAL(singleStepChanged(QtProperty*,int)), this,
               SLOT(slotSingleStepChanged(QtProperty*,int)));
}

void QtSliderFactory::slotPropertyChanged(QtProperty* property, int value)
{
    const auto editors = d_->createdEditors.value(property);
    for (auto* editor : editors) {
        editor->blockSignals(true);
        editor->setValue(value);
        editor->blockSignals(false);
    }
}

void QtSliderFactory::slotRangeChanged(QtProperty* property, int min, int max)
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

void QtSliderFactory::slotSingleStepChanged(QtProperty* property, int step)
{
    const auto editors = d_->createdEditors.value(property);
    for (auto* editor : editors) {
        editor->blockSignals(true);
        editor->setSingleStep(step);
        editor->blockSignals(false);
    }
}

void QtSliderFactory::slotSetValue(int value)
{
    d_->writeEditorValue(this, sender(), value);
}

void QtSliderFactory::slotEditorDestroyed(QObject* object)
{
    d_->slotEditorDestroyed(object);
}
