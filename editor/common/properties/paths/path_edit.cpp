/*
 * Implements the field-and-button widget and the factory bookkeeping that the concrete path
 * editors build on. A proposal travels from the editor through its signal to writeValue, which
 * finds the property and its manager and sets the value. The manager's valueChanged then comes
 * back through slotPropertyChanged to the editors open on that property, the proposing one
 * included. Two maps, editor to property and property to editors, drive this and must change
 * together.
 */
#include "common/properties/paths/path_edit.h"

#include "property_browser/qtproperty.h"
#include "utils/scope/scope_guard.h"

#include <QBoxLayout>
#include <QDebug>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

namespace Ple {

PathEdit::PathEdit(QWidget* dialogParent, QWidget* parent, const QString& value)
    : QWidget(parent)
    , dialogParent_(dialogParent)
    , lineEdit_(new QLineEdit(value, this))
    , button_(new QToolButton(this))
    , value_(value)
{
    auto* layout = new QBoxLayout(QBoxLayout::LeftToRight);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lineEdit_);
    // editingFinished comes on Return and again on focus loss; the comparison in slotEditChanged
    // drops the repeat once the property has sent the new value back.
    connect(lineEdit_, &QLineEdit::editingFinished, this, &PathEdit::slotEditChanged);
    button_->setText(QStringLiteral("..."));
    button_->setAccessibleName(tr("Choose a file"));
    layout->addWidget(button_);
    connect(button_, &QToolButton::clicked, this, [this] { slotButtonPressed(); });
    setLayout(layout);
    // Opened in a cell, the editor hands its focus to the field, so that typing reaches it.
    setFocusProxy(lineEdit_);
}

bool PathEdit::focusNextPrevChild(bool next)
{
    // Tab goes from the field to its button and Shift+Tab back; past them the cell's view decides.
    if (next && lineEdit_->hasFocus() && button_->isVisible() && button_->isEnabled()) {
        button_->setFocus(Qt::TabFocusReason);
        // Returning true tells Qt that the focus change is done, which keeps the cell's view from
        // moving on as well.
        return true;
    }
    if (!next && button_->hasFocus()) {
        lineEdit_->setFocus(Qt::BacktabFocusReason);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

PathEdit::~PathEdit() = default;

// Updates the field and value_ together, so text that came from the property does not count as
// typed. The guard restores updating_ when the method ends.
void PathEdit::setValue(const QString& value)
{
    const utils::ScopedValue<bool> updating(updating_, true);
    lineEdit_->setText(value);
    value_ = value;
}

QString PathEdit::typedText()
{
    return lineEdit_->text();
}

void PathEdit::slotEditChanged()
{
    if (updating_) {
        return;
    }
    // The comparison uses the normalised text: with the value "a/b.png", typing "a\b.png" into an
    // editor that turns backslashes round proposes nothing. value_ is left alone here and changes
    // only when setValue brings the property's answer.
    const QString text = typedText();
    if (text != value_) {
        proposeValue(text);
    }
}

void PathEdit::slotButtonPressed()
{
    browse();
}

PathEditFactoryBase::PathEditFactoryBase(QWidget* dialogParent, const char* traceName)
    : dialogParent_(dialogParent)
    , traceName_(traceName)
{
}

PathEditFactoryBase::~PathEditFactoryBase() = default;

QList<PathEdit*> PathEditFactoryBase::editorsOf(QtProperty* property) const
{
    const auto it = createdEditors_.find(property);
    return it == createdEditors_.end() ? QList<PathEdit*>() : it->second;
}

QtProperty* PathEditFactoryBase::propertyOf(const PathEdit* editor) const
{
    // The cast only matches the map's key type; the lookup does not modify the editor.
    const auto it = editorToProperty_.find(const_cast<PathEdit*>(editor));
    return it == editorToProperty_.end() ? nullptr : it->second;
}

QWidget* PathEditFactoryBase::createEditor(QtStringPropertyManager* manager, QtProperty* property, QWidget* parent)
{
    PathEdit* editor = makeEditor(manager->value(property), parent);
    if (!editor) {
        return nullptr;
    }
    // Both maps are filled before connectEditor, so a proposal finds its property from the first
    // signal on.
    createdEditors_[property].append(editor);
    editorToProperty_[editor] = property;
    // The field and its button are named after the row they edit.
    editor->setAccessibleName(property->propertyName());
    editor->lineEdit()->setAccessibleName(property->propertyName());
    editor->button()->setAccessibleName(tr("Choose %1").arg(property->propertyName()));
    // destroyed is emitted from the QObject destructor, when the PathEdit part no longer exists,
    // so the slot may use the pointer only as an address to compare.
    connect(editor, SIGNAL(destroyed(QObject*)), this, SLOT(slotEditorDestroyed(QObject*)));
    connectEditor(editor);
    return editor;
}

void PathEditFactoryBase::connectPropertyManager(QtStringPropertyManager* manager)
{
    connect(manager, SIGNAL(valueChanged(QtProperty*,QString)), this, SLOT(slotPropertyChanged(QtProperty*,QString)));
}

void PathEditFactoryBase::disconnectPropertyManager(QtStringPropertyManager* manager)
{
    disconnect(manager, SIGNAL(valueChanged(QtProperty*,QString)), this,
               SLOT(slotPropertyChanged(QtProperty*,QString)));
}

// Hands a manager's new value to the open editors of the property; a property without editors is
// ignored.
void PathEditFactoryBase::slotPropertyChanged(QtProperty* property, const QString& value)
{
    const auto it = createdEditors_.find(property);
    if (it == createdEditors_.end()) {
        return;
    }
    // A copy: an editor may go while the others take the value.
    const QList<PathEdit*> editors = it->second;
    for (PathEdit* editor : editors) {
        editor->setValue(value);
    }
}

void PathEditFactoryBase::slotEditorDestroyed(QObject* object)
{
    for (auto it = editorToProperty_.begin(); it != editorToProperty_.end();) {
        // erase returns the following element, which keeps the iteration valid while entries are
        // removed.
        it = static_cast<QObject*>(it->first) == object ? editorToProperty_.erase(it) : std::next(it);
    }
    for (auto it = createdEditors_.begin(); it != createdEditors_.end();) {
        it->second.removeIf([object](PathEdit* editor) { return static_cast<QObject*>(editor) == object; });
        // A property whose last editor is gone loses its entry, so propertiesWithEditors counts
        // only properties with an open editor.
        it = it->second.isEmpty() ? createdEditors_.erase(it) : std::next(it);
    }
}

void PathEditFactoryBase::writeValue(PathEdit* editor, const QString& value)
{
    if (traceName_) {
        QMessageLogger().debug() << traceName_ << "slotEditorChangedValue:" << value;
    }
    // An editor missing from the map, for instance one already destroyed, has no property to write
    // to, so its value is dropped.
    const auto it = editorToProperty_.find(editor);
    if (it == editorToProperty_.end()) {
        if (traceName_) {
            QMessageLogger().debug() << traceName_ << "ERROR: editor not found in editorToProperty map!";
        }
        return;
    }
    QtProperty* property = it->second;
    // The base factory finds the manager that serves this property; null means that the property
    // belongs to none connected to this factory.
    QtStringPropertyManager* manager = propertyManager(property);
    if (!manager) {
        if (traceName_) {
            QMessageLogger().debug() << traceName_ << "ERROR: manager is null!";
        }
        return;
    }
    if (traceName_) {
        QMessageLogger().debug() << traceName_ << "setting value on manager, manager addr="
                                 << static_cast<const void*>(manager);
    }
    // The manager's valueChanged can run slotPropertyChanged before this call returns, so the
    // proposing editor may already hold the new value afterwards.
    manager->setValue(property, value);
    if (traceName_) {
        QMessageLogger().debug() << traceName_ << "value set done";
    }
}

} // namespace Ple

#include "moc_path_edit.cpp"
