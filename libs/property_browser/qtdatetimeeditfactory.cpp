/*
 * Opens date-time edits for properties and keeps them in step with the manager in both directions.
 * A change in the manager arrives in slotPropertyChanged and is copied into the open editors; an
 * edit by the user arrives in slotSetValue and goes back through the shared base of the private
 * class. That base also holds the maps between editors and properties.
 */
#include "property_browser/qtdatetimeeditfactory.h"

#include "property_browser/editorfactoryprivate.h"
#include "property_browser/qtpropertybrowserutils.h"

#include <QDateTimeEdit>

class QtDateTimeEditFactoryPrivate : public EditorFactoryPrivate<QDateTimeEdit> {
public:
    QtDateTimeEditFactory* q = nullptr;
};

QtDateTimeEditFactory::QtDateTimeEditFactory(QObject* parent)
    : QtAbstractEditorFactory<QtDateTimePropertyManager>(parent)
    , d_(std::make_unique<QtDateTimeEditFactoryPrivate>())
{
    d_->q = this;
}

QtDateTimeEditFactory::~QtDateTimeEditFactory()
{
    // keys() returns a separate list, so the loop is not disturbed if slotEditorDestroyed changes
    // the map while an editor is being deleted.
    qDeleteAll(d_->editorToProperty.keys());
}

QWidget* QtDateTimeEditFactory::createEditor(QtDateTimePropertyManager* manager, QtProperty* property, QWidget* parent)
{
    QDateTimeEdit* editor = d_->createEditor(property, parent);
    editor->setDisplayFormat(QtPropertyBrowserUtils::dateTimeFormat());
    // The value is set before the signal is connected, so filling the new editor does not write to
    // the property.
    editor->setDateTime(manager->value(property));
    connect(editor, SIGNAL(dateTimeChanged(QDateTime)), this, SLOT(slotSetValue(QDateTime)));
    connect(editor, SIGNAL(destroyed(QObject*)), this, SLOT(slotEditorDestroyed(QObject*)));
    return editor;
}

void QtDateTimeEditFactory::connectPropertyManager(QtDateTimePropertyManager* manager)
{
    connect(manager, SIGNAL(valueChanged(QtProperty*,QDateTime)), this,
            SLOT(slotPropertyChanged(QtProperty*,QDateTime)));
}

void QtDateTimeEditFactory::disconnectPropertyManager(QtDateTimePropertyManager* manager)
{
    disconnect(manager, SIGNAL(valueChanged(QtProperty*,QDateTime)), this,
               SLOT(slotPropertyChanged(QtProperty*,QDateTime)));
}

void QtDateTimeEditFactory::slotPropertyChanged(QtProperty* property, const QDateTime& value)
{
    const auto editors = d_->createdEditors.value(property);
    for (auto* editor : editors) {
        // With signals blocked, dateTimeChanged does not send the manager's own value back through
        // slotSetValue.
        editor->blockSignals(true);
        editor->setDateTime(value);
        editor->blockSignals(false);
    }
}

void QtDateTimeEditFactory::slotSetValue(const QDateTime& value)
{
    d_->writeEditorValue(this, sender(), value);
}

void QtDateTimeEditFactory::slotEditorDestroyed(QObject* object)
{
    d_->slotEditorDestroyed(object);
}

#include "moc_qtdatetimeeditfactory.cpp"
