/*
 * Gives int properties spin box editors and keeps them in step with their manager. A user's change
 * runs from the spin box through slotSetValue to the manager, and the manager's valueChanged comes
 * back through slotPropertyChanged to every spin box open for that property. Manager connections
 * and property changes are logged on the way.
 */
#include "spin_box_factory.h"

#include "fixtures.h"

SpinBoxFactory::SpinBoxFactory(QStringList* log, QObject* parent)
    : QtAbstractEditorFactory<QtIntPropertyManager>(parent)
    , log_(log ? log : &ownLog_)
{
}

SpinBoxFactory::~SpinBoxFactory()
{
    // Works on a copy of the keys, because each deletion calls slotEditorDestroyed while the loop
    // runs.
    const QList<QSpinBox*> editors = editors_.editorToProperty.keys();
    qDeleteAll(editors);
}

QStringList SpinBoxFactory::take()
{
    return std::exchange(*log_, {});
}

QWidget* SpinBoxFactory::createEditor(QtIntPropertyManager* manager, QtProperty* property, QWidget* parent)
{
    QSpinBox* editor = editors_.createEditor(property, parent);
    editor->setRange(manager->minimum(property), manager->maximum(property));
    editor->setValue(manager->value(property));
    // Connected after the range and value are set, so filling the editor writes nothing back.
    connect(editor, SIGNAL(valueChanged(int)), this, SLOT(slotSetValue(int)));
    connect(editor, SIGNAL(destroyed(QObject*)), this, SLOT(slotEditorDestroyed(QObject*)));
    return editor;
}

void SpinBoxFactory::connectPropertyManager(QtIntPropertyManager* manager)
{
    log_->append("connect " + manager->objectName());
    connect(manager, SIGNAL(valueChanged(QtProperty*,int)), this, SLOT(slotPropertyChanged(QtProperty*,int)));
}

void SpinBoxFactory::disconnectPropertyManager(QtIntPropertyManager* manager)
{
    log_->append("disconnect " + manager->objectName());
    disconnect(manager, SIGNAL(valueChanged(QtProperty*,int)), this, SLOT(slotPropertyChanged(QtProperty*,int)));
}

void SpinBoxFactory::slotPropertyChanged(QtProperty* property, int value)
{
    log_->append(QStringLiteral("slotPropertyChanged %1 %2").arg(nameOf(property)).arg(value));
    const QList<QSpinBox*> editors = editors_.createdEditors.value(property);
    for (QSpinBox* editor : editors) {
        // Blocked so that showing the manager's value does not call slotSetValue.
        editor->blockSignals(true);
        editor->setValue(value);
        editor->blockSignals(false);
    }
}

void SpinBoxFactory::slotSetValue(int value)
{
    editors_.writeEditorValue(this, sender(), value);
}

void SpinBoxFactory::slotEditorDestroyed(QObject* object)
{
    editors_.slotEditorDestroyed(object);
}

#include "moc_spin_box_factory.cpp"
