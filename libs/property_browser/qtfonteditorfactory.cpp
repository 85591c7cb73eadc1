/*
 * Opens font edit widgets and keeps the open ones on their property's current value. A font chosen
 * in a widget reaches slotSetValue, which passes it on together with the sending widget; a change
 * announced by the manager reaches slotPropertyChanged, which shows it in the property's editors.
 * The record of open editors lives in the private base, which is told when a widget is destroyed.
 */
#include "property_browser/qtfonteditorfactory.h"

#include "property_browser/editorfactoryprivate.h"

#include "property_browser/qtfonteditwidget.h"

class QtFontEditorFactoryPrivate : public EditorFactoryPrivate<QtFontEditWidget> {
public:
    QtFontEditorFactory* q = nullptr;
};

QtFontEditorFactory::QtFontEditorFactory(QObject* parent)
    : QtAbstractEditorFactory<QtFontPropertyManager>(parent)
    , d_(std::make_unique<QtFontEditorFactoryPrivate>())
{
    d_->q = this;
}

QtFontEditorFactory::~QtFontEditorFactory()
{
    // keys() returns a separate list, so the map can change through slotEditorDestroyed while the
    // editors are being deleted.
    qDeleteAll(d_->editorToProperty.keys());
}

QWidget* QtFontEditorFactory::createEditor(QtFontPropertyManager* manager, QtProperty* property, QWidget* parent)
{
    QtFontEditWidget* editor = d_->createEditor(property, parent);
    editor->setValue(manager->value(property));
    connect(editor, SIGNAL(valueChanged(QFont)), this, SLOT(slotSetValue(QFont)));
    connect(editor, SIGNAL(destroyed(QObject*)), this, SLOT(slotEditorDestroyed(QObject*)));
    return editor;
}

void QtFontEditorFactory::connectPropertyManager(QtFontPropertyManager* manager)
{
    connect(manager, SIGNAL(valueChanged(QtProperty*,QFont)), this, SLOT(slotPropertyChanged(QtProperty*,QFont)));
}

void QtFontEditorFactory::disconnectPropertyManager(QtFontPropertyManager* manager)
{
    disconnect(manager, SIGNAL(valueChanged(QtProperty*,QFont)), this, SLOT(slotPropertyChanged(QtProperty*,QFont)));
}

void QtFontEditorFactory::slotPropertyChanged(QtProperty* property, const QFont& value)
{
    const auto editors = d_->createdEditors.value(property);
    for (auto* editor : editors) {
        // The widget's setValue emits nothing, so the update does not travel back to the manager.
        editor->setValue(value);
    }
}

// The signal comes from the QObject destructor, when the widget part is already gone, so the
// pointer is good for identification only.
void QtFontEditorFactory::slotEditorDestroyed(QObject* object)
{
    d_->slotEditorDestroyed(object);
}

void QtFontEditorFactory::slotSetValue(const QFont& value)
{
    d_->writeEditorValue(this, sender(), value);
}

#include "moc_qtfonteditorfactory.cpp"
