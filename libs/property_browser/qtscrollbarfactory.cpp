#include "property_browser/qtscrollbarfactory.h"

#include "property_browser/editorfactoryprivate.h"

#include <QScrollBar>

class QtScrollBarFactoryPrivate : public EditorFactoryPrivate<QScrollBar> {
public:
    QtScrollBarFactory* q = nullptr;
};

QtScrollBarFactory::QtScrollBarFactory(QObject* parent)
    : QtAbstractEditorFactory<QtIntPropertyManager>(parent)
    , d_(std::make_unique<QtScrollBarFactoryPrivate>())
{
    d_->q = this;
}

QtScrollBarFactory::~QtScrollBarFactory()
{
    qDeleteAll(d_->editorToProperty.keys());
}

QWidget* QtScrollBarFactory::createEditor(QtIntPropertyManager* manager, QtProperty* property, QWidget* parent)
{
    auto* editor = new QScrollBar(Qt::Horizontal, parent);
    d_->initializeEditor(property, editor);
    editor->setSingleStep(manager->singleStep(property));
    editor->setRange(manager->minimum(property), manager->maximum(property));
    editor->setValue(manager->value(property));
    connect(editor, SIGNAL(valueChanged(int)), this, SLOT(slotSetValue(int)));
    connect(editor, SIGNAL(destroyed(QObject*)), this, SLOT(slotEditorDestroyed(QObject*)));
    return editor;
}

void QtScrollBarFactory::connectPropertyManager(QtIntPropertyManager* manager)
{
    connect(manager, SIGNAL(valueChanged(QtProperty*,int)), this, SLOT(slotPropertyChanged(QtProperty*,int)));
    connect(manager, SIGNAL(rangeChanged(QtProperty*,int,int)), this, SLOT(slotRangeChanged(QtProperty*,int,int)));
    connect(manager, SIGNAL(singleStepChanged(QtProperty*,int)), this, SLOT(slotSingleStepChanged(QtProperty*,int)));
}

void QtScrollBarFactory::disconnectPropertyManager(QtIntPropertyManager* manager)
{
    disconnect(manager, SIGNAL(valueChanged(QtProperty*,int)), this, SLOT(slotPropertyChanged(QtProperty*,int)));
    disconnect(manager, SIGNAL(rangeChanged(QtProperty*,int,int)), this,
               SLOT(slotRangeChanged(QtProperty*,int,int)));
    disconnect(manager, SIGNAL(singleStepChanged(QtProperty*,int)), this,
               SLOT(slotSingleStepChanged(QtProperty*,int)));
}

void QtScrollBarFactory::slotPropertyChanged(QtProperty* property, int value)
{
    const auto editors = d_->createdEditors.value(property);
    for (auto* editor : editors) {
        editor->blockSignals(true);
        editor->setValue(value);
        editor->blockSignals(false);
    }
}

void QtScrollBarFactory::slotRangeChanged(QtProperty* property, int min, int max)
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

void QtScrollBarFactory::slotSingleStepChanged(QtProperty* property, int step)
{
    const auto editors = d_->createdEditors.value(property);
    for (auto* editor : editors) {
        editor->blockSignals(true);
        editor->setSingleStep(step);
        editor->blockSignals(false);
    }
}

void QtScrollBarFactory::slotSetValue(int value)
{
    d_->writeEditorValue(this, sender(), value);
}

void QtScrollBarFactory::slotEditorDestroyed(QObject* object)
{
    d_->slotEditorDestroyed(object);
}
