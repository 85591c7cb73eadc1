/*
 * Gives time properties a time edit and passes changes both ways: timeChanged goes through
 * slotSetValue to the manager, and the manager's valueChanged goes through slotPropertyChanged to
 * every open edit of the property.
 */
#include "property_browser/qttimeeditfactory.h"

#include "property_browser/editorfactoryprivate.h"
#include "property_browser/qtpropertybrowserutils.h"

#include <QTimeEdit>

class QtTimeEditFactoryPrivate : public EditorFactoryPrivate<QTimeEdit> {
public:
    QtTimeEditFactory* q = nullptr;
};

QtTimeEditFactory::QtTimeEditFactory(QObject* parent)
    : QtAbstractEditorFactory<QtTimePropertyManager>(parent)
    , d_(std::make_unique<QtTimeEditFactoryPrivate>())
{
    d_->q = this;
}

QtTimeEditFactory::~QtTimeEditFactory()
{
    qDeleteAll(d_->editorToProperty.keys());
}

QWidget* QtTimeEditFactory::createEditor(QtTimePropertyManager* manager, QtProperty* property, QWidget* parent)
{
    QTimeEdit* editor = d_->createEditor(property, parent);
    editor->setDisplayFormat(QtPropertyBrowserUtils::timeFormat());
    // Set before timeChanged is connected, so that showing the stored time does not count as an
    // edit.
    editor->setTime(manager->value(property));
    connect(editor, SIGNAL(timeChanged(QTime)), this, SLOT(slotSetValue(QTime)));
    connect(editor, SIGNAL(destroyed(QObject*)), this, SLOT(slotEditorDestroyed(QObject*)));
    return editor;
}

void QtTimeEditFactory::connectPropertyManager(QtTimePropertyManager* manager)
{
    // The texts use Qt's normalized form, in which a const QTime& parameter is written QTime.
    // disconnectPropertyManager must name the same pair to undo this.
    connect(manager, SIGNAL(valueChanged(QtProperty*,QTime)), this, SLOT(slotPropertyChanged(QtProperty*,QTime)));
}

void QtTimeEditFactory::disconnectPropertyManager(QtTimePropertyManager* manager)
{
    disconnect(manager, SIGNAL(valueChanged(QtProperty*,QTime)), this, SLOT(slotPropertyChanged(QtProperty*,QTime)));
}

void QtTimeEditFactory::slotPropertyChanged(QtProperty* property, const QTime& value)
{
    // A property without open editors gives an empty list, and the loop does nothing.
    const auto editors = d_->createdEditors.value(property);
    for (auto* editor : editors) {
        // Without the block, setTime would emit timeChanged and send the manager's own value back
        // to it through slotSetValue.
        editor->blockSignals(true);
        editor->setTime(value);
        editor->blockSignals(false);
    }
}

void QtTimeEditFactory::slotSetValue(const QTime& value)
{
    d_->writeEditorValue(this, sender(), value);
}

void QtTimeEditFactory::slotEditorDestroyed(QObject* object)
{
    d_->slotEditorDestroyed(object);
}

#include "moc_qttimeeditfactory.cpp"
