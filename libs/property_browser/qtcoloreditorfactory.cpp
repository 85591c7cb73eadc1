/*
 * Creates colour editors for properties and carries colours both ways. A choice made in an editor
 * reaches the property through slotSetValue, and the manager's change signal updates the editors
 * recorded for that property, where an equal colour changes nothing.
 */
#include "property_browser/qtcoloreditorfactory.h"

#include "property_browser/editorfactoryprivate.h"

#include "property_browser/qtcoloreditwidget.h"

class QtColorEditorFactoryPrivate : public EditorFactoryPrivate<QtColorEditWidget> {
public:
    QtColorEditorFactory* q = nullptr;
};

QtColorEditorFactory::QtColorEditorFactory(QObject* parent)
    : QtAbstractEditorFactory<QtColorPropertyManager>(parent)
    , d_(std::make_unique<QtColorEditorFactoryPrivate>())
{
    d_->q = this;
}

QtColorEditorFactory::~QtColorEditorFactory()
{
    // Runs while the private object still exists, because each deletion can call
    // slotEditorDestroyed, which uses it.
    qDeleteAll(d_->editorToProperty.keys());
}

QWidget* QtColorEditorFactory::createEditor(QtColorPropertyManager* manager, QtProperty* property, QWidget* parent)
{
    QtColorEditWidget* editor = d_->createEditor(property, parent);
    editor->setValue(manager->value(property));
    // The signature leaves out const and the reference: string-based connections compare
    // normalised signatures.
    connect(editor, SIGNAL(valueChanged(QColor)), this, SLOT(slotSetValue(QColor)));
    connect(editor, SIGNAL(destroyed(QObject*)), this, SLOT(slotEditorDestroyed(QObject*)));
    return editor;
}

void QtColorEditorFactory::connectPropertyManager(QtColorPropertyManager* manager)
{
    connect(manager, SIGNAL(valueChanged(QtProperty*,QColor)), this, SLOT(slotPropertyChanged(QtProperty*,QColor)));
}

void QtColorEditorFactory::disconnectPropertyManager(QtColorPropertyManager* manager)
{
    disconnect(manager, SIGNAL(valueChanged(QtProperty*,QColor)), this,
               SLOT(slotPropertyChanged(QtProperty*,QColor)));
}

void QtColorEditorFactory::slotPropertyChanged(QtProperty* property, const QColor& value)
{
    const auto editors = d_->createdEditors.value(property);
    for (auto* editor : editors) {
        // No signal blocking is needed: QtColorEditWidget::setValue shows a colour without
        // emitting valueChanged, so nothing returns to slotSetValue.
        editor->setValue(value);
    }
}

void QtColorEditorFactory::slotEditorDestroyed(QObject* object)
{
    d_->slotEditorDestroyed(object);
}

void QtColorEditorFactory::slotSetValue(const QColor& value)
{
    d_->writeEditorValue(this, sender(), value);
}

#include "moc_qtcoloreditorfactory.cpp"
