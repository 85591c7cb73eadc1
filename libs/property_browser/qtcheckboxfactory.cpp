/*
 * Gives bool properties a QtBoolEdit editor and keeps both sides in step. A toggled editor goes
 * through slotSetValue to the property; a change in the manager comes back through
 * slotPropertyChanged to the editors recorded for that property. Both paths rely on the private
 * object's record of which editor belongs to which property.
 */
#include "property_browser/qtcheckboxfactory.h"

#include "property_browser/editorfactoryprivate.h"

#include "property_browser/qtbooledit.h"

class QtCheckBoxFactoryPrivate : public EditorFactoryPrivate<QtBoolEdit> {
public:
    QtCheckBoxFactory* q = nullptr;
};

QtCheckBoxFactory::QtCheckBoxFactory(QObject* parent)
    : QtAbstractEditorFactory<QtBoolPropertyManager>(parent)
    , d_(std::make_unique<QtCheckBoxFactoryPrivate>())
{
    d_->q = this;
}

QtCheckBoxFactory::~QtCheckBoxFactory()
{
    // keys() hands over a separate list, so the loop does not depend on the map that
    // slotEditorDestroyed may change as each editor goes.
    qDeleteAll(d_->editorToProperty.keys());
}

QWidget* QtCheckBoxFactory::createEditor(QtBoolPropertyManager* manager, QtProperty* property, QWidget* parent)
{
    QtBoolEdit* editor = d_->createEditor(property, parent);
    // Set before toggled is connected, so showing the initial value does not write it back.
    editor->setChecked(manager->value(property));
    connect(editor, SIGNAL(toggled(bool)), this, SLOT(slotSetValue(bool)));
    connect(editor, SIGNAL(destroyed(QObject*)), this, SLOT(slotEditorDestroyed(QObject*)));
    return editor;
}

void QtCheckBoxFactory::connectPropertyManager(QtBoolPropertyManager* manager)
{
    connect(manager, SIGNAL(valueChanged(QtProperty*,bool)), this, SLOT(slotPropertyChanged(QtProperty*,bool)));
}

void QtCheckBoxFactory::disconnectPropertyManager(QtBoolPropertyManager* manager)
{
    disconnect(manager, SIGNAL(valueChanged(QtProperty*,bool)), this, SLOT(slotPropertyChanged(QtProperty*,bool)));
}

void QtCheckBoxFactory::slotPropertyChanged(QtProperty* property, bool value)
{
    const auto editors = d_->createdEditors.value(property);
    for (auto* editor : editors) {
        // Blocked so that a change from the manager does not return through slotSetValue.
        editor->blockCheckBoxSignals(true);
        editor->setChecked(value);
        editor->blockCheckBoxSignals(false);
    }
}

void QtCheckBoxFactory::slotSetValue(bool value)
{
    d_->writeEditorValue(this, sender(), value);
}

void QtCheckBoxFactory::slotEditorDestroyed(QObject* object)
{
    d_->slotEditorDestroyed(object);
}

#include "moc_qtcheckboxfactory.cpp"
