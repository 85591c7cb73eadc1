/*
 * Creates line edits that carry the property's expression as a validator and its value as text. A
 * finished edit is written to the manager and then read back, so the widget ends up showing what
 * the manager holds. In the other direction, value and expression changes from the manager are
 * passed to the open editors of that property.
 */
#include "property_browser/qtlineeditfactory.h"

#include "property_browser/editorfactoryprivate.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

class QtLineEditFactoryPrivate : public EditorFactoryPrivate<QLineEdit> {
public:
    QtLineEditFactory* q = nullptr;
};

QtLineEditFactory::QtLineEditFactory(QObject* parent)
    : QtAbstractEditorFactory<QtStringPropertyManager>(parent)
    , d_(std::make_unique<QtLineEditFactoryPrivate>())
{
    d_->q = this;
}

QtLineEditFactory::~QtLineEditFactory()
{
    // Iterates over the list returned by keys(), since each deletion emits destroyed() and
    // slotEditorDestroyed then updates the bookkeeping.
    qDeleteAll(d_->editorToProperty.keys());
}

QWidget* QtLineEditFactory::createEditor(QtStringPropertyManager* manager, QtProperty* property, QWidget* parent)
{
    QLineEdit* editor = d_->createEditor(property, parent);
    // The property's expression holds from the start: the editor takes only what the manager takes.
    const QRegularExpression regExp = manager->regExp(property);
    if (regExp.isValid()) {
        // setValidator takes no ownership, so the editor is made the parent and the validator is
        // deleted with it.
        editor->setValidator(new QRegularExpressionValidator(regExp, editor));
    }
    editor->setText(manager->value(property));
    // QLineEdit emits this on Return or when focus is lost, and with a validator only if the text
    // is acceptable, so half-typed text is not written.
    connect(editor, SIGNAL(editingFinished()), this, SLOT(slotSetValueFromEditor()));
    connect(editor, SIGNAL(destroyed(QObject*)), this, SLOT(slotEditorDestroyed(QObject*)));
    return editor;
}

void QtLineEditFactory::connectPropertyManager(QtStringPropertyManager* manager)
{
    connect(manager, SIGNAL(valueChanged(QtProperty*,QString)), this, SLOT(slotPropertyChanged(QtProperty*,QString)));
    connect(manager, SIGNAL(regExpChanged(QtProperty*,QRegularExpression)), this,
            SLOT(slotRegExpChanged(QtProperty*,QRegularExpression)));
}

void QtLineEditFactory::disconnectPropertyManager(QtStringPropertyManager* manager)
{
    // String-based connections are matched by signature, so these pairs must mirror
    // connectPropertyManager or a slot would stay connected.
    disconnect(manager, SIGNAL(valueChanged(QtProperty*,QString)), this,
               SLOT(slotPropertyChanged(QtProperty*,QString)));
    disconnect(manager, SIGNAL(regExpChanged(QtProperty*,QRegularExpression)), this,
               SLOT(slotRegExpChanged(QtProperty*,QRegularExpression)));
}

void QtLineEditFactory::slotPropertyChanged(QtProperty* property, const QString& value)
{
    const auto editors = d_->createdEditors.value(property);
    for (auto* editor : editors) {
        // setText moves the cursor and clears the undo history, so an editor that already shows
        // the value, such as the one that caused the change, is left alone.
        if (editor->text() != value) {
            editor->setText(value);
        }
    }
}

// Swaps validators only. The shown text is not touched here; if the value changes as well,
// slotPropertyChanged brings the new text.
void QtLineEditFactory::slotRegExpChanged(QtProperty* property, const QRegularExpression& regExp)
{
    const QtStringPropertyManager* manager = propertyManager(property);
    if (!manager) {
        return;
    }
    const auto editors = d_->createdEditors.value(property);
    for (auto* editor : editors) {
        editor->blockSignals(true);
        const QValidator* oldValidator = editor->validator();
        editor->setValidator(regExp.isValid() ? new QRegularExpressionValidator(regExp, editor) : nullptr);
        // Deleted only after the replacement is installed, so the editor does not point at a dead
        // validator. Without this the old one would linger until the editor goes. It may be null,
        // which delete accepts.
        delete oldValidator;
        editor->blockSignals(false);
    }
}

void QtLineEditFactory::slotSetValue(const QString& value)
{
    d_->writeEditorValue(this, sender(), value);
}

void QtLineEditFactory::slotSetValueFromEditor()
{
    auto* editor = qobject_cast<QLineEdit*>(sender());
    QtProperty* property = d_->propertyOfEditor(editor);
    if (!property) {
        return;
    }
    QtStringPropertyManager* manager = propertyManager(property);
    if (!manager) {
        return;
    }
    manager->setValue(property, editor->text());
    // A refused text does not stay on show as if it had been taken.
    const QString value = manager->value(property);
    // If a property holding 12 refuses 12a, it still reads 12 and the editor is set back to 12. A
    // text taken unchanged compares equal and keeps its cursor position.
    if (editor->text() != value) {
        editor->setText(value);
    }
}

void QtLineEditFactory::slotEditorDestroyed(QObject* object)
{
    d_->slotEditorDestroyed(object);
}

#include "moc_qtlineeditfactory.cpp"
