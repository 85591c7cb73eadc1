/*
 * Makes character edits and keeps them in step with their properties in both directions.
 * createEditor fills an edit from the manager and connects it; a character typed there then goes
 * through slotSetValue to writeEditorValue. A value changed in the manager comes back through
 * slotPropertyChanged to the edits recorded for that property.
 */
#include "property_browser/qtchareditorfactory.h"

#include "property_browser/editorfactoryprivate.h"

#include "property_browser/qtcharedit.h"

class QtCharEditorFactoryPrivate : public EditorFactoryPrivate<QtCharEdit> {
public:
    QtCharEditorFactory* q = nullptr;
};

QtCharEditorFactory::QtCharEditorFactory(QObject* parent)
    : QtAbstractEditorFactory<QtCharPropertyManager>(parent)
    , d_(std::make_unique<QtCharEditorFactoryPrivate>())
{
    d_->q = this;
}

QtCharEditorFactory::~QtCharEditorFactory()
{
    // keys() gives a separate list, so the loop does not walk the map while the destroyed signals
    // reach slotEditorDestroyed.
    qDeleteAll(d_->editorToProperty.keys());
}

QWidget* QtCharEditorFactory::createEditor(QtCharPropertyManager* manager, QtProperty* property, QWidget* parent)
{
    QtCharEdit* editor = d_->createEditor(property, parent);
    editor->setValue(manager->value(property));
    connect(editor, SIGNAL(valueChanged(QChar)), this, SLOT(slotSetValue(QChar)));
    connect(editor, SIGNAL(destroyed(QObject*)), this, SLOT(slotEditorDestroyed(QObject*)));
    return editor;
}

void QtCharEditorFactory::connectPropertyManager(QtCharPropertyManager* manager)
{
    connect(manager, SIGNAL(valueChanged(QtProperty*,QChar)), this, SLOT(slotPropertyChanged(QtProperty*,QChar)));
}

void QtCharEditorFactory::disconnectPropertyManager(QtCharPropertyManager* manager)
{
    // Has to name the same signal and slot as connectPropertyManager, or the link stays.
    disconnect(manager, SIGNAL(valueChanged(QtProperty*,QChar)), this, SLOT(slotPropertyChanged(QtProperty*,QChar)));
}

void QtCharEditorFactory::slotPropertyChanged(QtProperty* property, const QChar& value)
{
    const auto editors = d_->createdEditors.value(property);
    for (auto* editor : editors) {
        editor->blockSignals(true);
        editor->setValue(value);
        editor->blockSignals(false);
    }
}

void QtCharEditorFactory::slotSetValue(const QChar& value)
{
    // sender() tells which edit emitted, so the slot has to be reached through a signal.
    d_->writeEditorValue(this, sender(), value);
}

void QtCharEditorFactory::slotEditorDestroyed(QObject* object)
{
    d_->slotEditorDestroyed(object);
}

#include "moc_qtchareditorfactory.cpp"
