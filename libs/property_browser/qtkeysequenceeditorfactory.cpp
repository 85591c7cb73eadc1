/*
 * Creates key sequence widgets and keeps them in step with their properties. A change in a widget
 * reaches the property through slotSetValue, and a change in the manager reaches the property's
 * registered widgets through slotPropertyChanged. The private object holds the maps between
 * widgets and properties that both directions rely on.
 */
#include "property_browser/qtkeysequenceeditorfactory.h"

#include "property_browser/editorfactoryprivate.h"

#include <QKeySequenceEdit>

class QtKeySequenceEditorFactoryPrivate : public EditorFactoryPrivate<QKeySequenceEdit> {
public:
    QtKeySequenceEditorFactory* q = nullptr;
};

QtKeySequenceEditorFactory::QtKeySequenceEditorFactory(QObject* parent)
    : QtAbstractEditorFactory<QtKeySequencePropertyManager>(parent)
    , d_(std::make_unique<QtKeySequenceEditorFactoryPrivate>())
{
    d_->q = this;
}

QtKeySequenceEditorFactory::~QtKeySequenceEditorFactory()
{
    // keys() returns a separate list, so the loop is unaffected when a deletion emits destroyed()
    // and slotEditorDestroyed updates the bookkeeping.
    qDeleteAll(d_->editorToProperty.keys());
}

QWidget* QtKeySequenceEditorFactory::createEditor(QtKeySequencePropertyManager* manager, QtProperty* property,
                                                  QWidget* parent)
{
    QKeySequenceEdit* editor = d_->createEditor(property, parent);
    // Set before the signals are connected, so showing the initial value does not write it back to
    // the property.
    editor->setKeySequence(manager->value(property));
    connect(editor, SIGNAL(keySequenceChanged(QKeySequence)), this, SLOT(slotSetValue(QKeySequence)));
    connect(editor, SIGNAL(destroyed(QObject*)), this, SLOT(slotEditorDestroyed(QObject*)));
    return editor;
}

void QtKeySequenceEditorFactory::connectPropertyManager(QtKeySequencePropertyManager* manager)
{
    connect(manager, SIGNAL(valueChanged(QtProperty*,QKeySequence)), this,
            SLOT(slotPropertyChanged(QtProperty*,QKeySequence)));
}

void QtKeySequenceEditorFactory::disconnectPropertyManager(QtKeySequencePropertyManager* manager)
{
    disconnect(manager, SIGNAL(valueChanged(QtProperty*,QKeySequence)), this,
               SLOT(slotPropertyChanged(QtProperty*,QKeySequence)));
}

void QtKeySequenceEditorFactory::slotPropertyChanged(QtProperty* property, const QKeySequence& value)
{
    const auto editors = d_->createdEditors.value(property);
    for (auto* editor : editors) {
        // setKeySequence emits keySequenceChanged; unblocked, it would send the manager's own
        // value back through slotSetValue.
        editor->blockSignals(true);
        editor->setKeySequence(value);
        editor->blockSignals(false);
    }
}

void QtKeySequenceEditorFactory::slotSetValue(const QKeySequence& value)
{
    // The sender identifies the edited widget, so this slot depends on being invoked by an
    // editor's signal.
    d_->writeEditorValue(this, sender(), value);
}

void QtKeySequenceEditorFactory::slotEditorDestroyed(QObject* object)
{
    d_->slotEditorDestroyed(object);
}

#include "moc_qtkeysequenceeditorfactory.cpp"
