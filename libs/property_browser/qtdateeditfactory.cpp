/*
 * Gives date properties a QDateEdit with a calendar popup and keeps value and range in step with
 * the manager. User edits go through slotSetValue to the property; value and range changes come
 * back to the editors recorded for it. Those updates run with the editor's signals blocked, so
 * they are not taken for user edits.
 */
#include "property_browser/qtdateeditfactory.h"

#include "property_browser/editorfactoryprivate.h"
#include "property_browser/qtpropertybrowserutils.h"

#include <QDateEdit>

class QtDateEditFactoryPrivate : public EditorFactoryPrivate<QDateEdit> {
public:
    QtDateEditFactory* q = nullptr;
};

QtDateEditFactory::QtDateEditFactory(QObject* parent)
    : QtAbstractEditorFactory<QtDatePropertyManager>(parent)
    , d_(std::make_unique<QtDateEditFactoryPrivate>())
{
    d_->q = this;
}

QtDateEditFactory::~QtDateEditFactory()
{
    qDeleteAll(d_->editorToProperty.keys());
}

QWidget* QtDateEditFactory::createEditor(QtDatePropertyManager* manager, QtProperty* property, QWidget* parent)
{
    QDateEdit* editor = d_->createEditor(property, parent);
    editor->setDisplayFormat(QtPropertyBrowserUtils::dateFormat());
    editor->setCalendarPopup(true);
    // The range comes before the date, because QDateEdit holds a date to its current range; both
    // come before the connections, so setting up writes nothing back.
    editor->setDateRange(manager->minimum(property), manager->maximum(property));
    editor->setDate(manager->value(property));
    connect(editor, SIGNAL(dateChanged(QDate)), this, SLOT(slotSetValue(QDate)));
    connect(editor, SIGNAL(destroyed(QObject*)), this, SLOT(slotEditorDestroyed(QObject*)));
    return editor;
}

void QtDateEditFactory::connectPropertyManager(QtDatePropertyManager* manager)
{
    connect(manager, SIGNAL(valueChanged(QtProperty*,QDate)), this, SLOT(slotPropertyChanged(QtProperty*,QDate)));
    connect(manager, SIGNAL(rangeChanged(QtProperty*,QDate,QDate)), this,
            SLOT(slotRangeChanged(QtProperty*,QDate,QDate)));
}

void QtDateEditFactory::disconnectPropertyManager(QtDatePropertyManager* manager)
{
    disconnect(manager, SIGNAL(valueChanged(QtProperty*,QDate)), this, SLOT(slotPropertyChanged(QtProperty*,QDate)));
    disconnect(manager, SIGNAL(rangeChanged(QtProperty*,QDate,QDate)), this,
               SLOT(slotRangeChanged(QtProperty*,QDate,QDate)));
}

void QtDateEditFactory::slotPropertyChanged(QtProperty* property, const QDate& value)
{
    const auto editors = d_->createdEditors.value(property);
    for (auto* editor : editors) {
        editor->blockSignals(true);
        editor->setDate(value);
        editor->blockSignals(false);
    }
}

void QtDateEditFactory::slotRangeChanged(QtProperty* property, const QDate& min, const QDate& max)
{
    const QtDatePropertyManager* manager = propertyManager(property);
    if (!manager) {
        return;
    }
    const auto editors = d_->createdEditors.value(property);
    for (auto* editor : editors) {
        // setDateRange can move the shown date into the new range and would report that as an
        // edit.
        editor->blockSignals(true);
        editor->setDateRange(min, max);
        // Read from the manager once the range is in place. Moving the range from January to March
        // with the value 10 March, setting the date first would hold it to 31 January.
        editor->setDate(manager->value(property));
        editor->blockSignals(false);
    }
}

void QtDateEditFactory::slotSetValue(const QDate& value)
{
    // sender() tells which editor changed, so this works just when a signal calls the slot.
    d_->writeEditorValue(this, sender(), value);
}

void QtDateEditFactory::slotEditorDestroyed(QObject* object)
{
    d_->slotEditorDestroyed(object);
}

#include "moc_qtdateeditfactory.cpp"
