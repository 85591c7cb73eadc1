/*
 * Opens combo boxes whose item positions are the enum values, so an index can pass between box and
 * manager without translation. The manager's value and name changes update the open boxes with
 * their signals blocked, and a user's choice returns through slotSetValue. The maps between boxes
 * and properties live in the shared private base.
 */
#include "property_browser/qtenumeditorfactory.h"

#include "property_browser/editorfactoryprivate.h"

#include <QAbstractItemView>
#include <QComboBox>

namespace {

// The icon of each named index; an empty icon where the map has none.
void setItemIcons(QComboBox* editor, qsizetype nameCount, const QMap<int, QIcon>& icons)
{
    // Runs over the names, not the map. With 3 names and icons for 0 and 5, item 0 gets its icon,
    // items 1 and 2 get empty ones and icon 5 is left out. Setting the empty icon also removes an
    // earlier one.
    for (int i = 0; i < nameCount; ++i) {
        editor->setItemIcon(i, icons.value(i));
    }
}

} // namespace

class QtEnumEditorFactoryPrivate : public EditorFactoryPrivate<QComboBox> {
public:
    QtEnumEditorFactory* q = nullptr;
};

QtEnumEditorFactory::QtEnumEditorFactory(QObject* parent)
    : QtAbstractEditorFactory<QtEnumPropertyManager>(parent)
    , d_(std::make_unique<QtEnumEditorFactoryPrivate>())
{
    d_->q = this;
}

QtEnumEditorFactory::~QtEnumEditorFactory()
{
    // The copied key list stays intact while the destroyed signals of the editors come in.
    qDeleteAll(d_->editorToProperty.keys());
}

QWidget* QtEnumEditorFactory::createEditor(QtEnumPropertyManager* manager, QtProperty* property, QWidget* parent)
{
    QComboBox* editor = d_->createEditor(property, parent);
    // The width hint is ignored, so long names do not force the row wider; the open list shortens
    // them at the right instead.
    editor->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    editor->view()->setTextElideMode(Qt::ElideRight);
    // The open list is heard by the row's name, the box by its value.
    editor->view()->setAccessibleName(property->propertyName());
    const QStringList names = manager->enumNames(property);
    editor->addItems(names);
    setItemIcons(editor, names.size(), manager->enumIcons(property));
    // The items must exist before the index can be selected. The connection comes last because
    // adding items to an empty box selects item 0, which would otherwise overwrite the property's
    // value.
    editor->setCurrentIndex(manager->value(property));
    connect(editor, SIGNAL(currentIndexChanged(int)), this, SLOT(slotSetValue(int)));
    connect(editor, SIGNAL(destroyed(QObject*)), this, SLOT(slotEditorDestroyed(QObject*)));
    return editor;
}

void QtEnumEditorFactory::connectPropertyManager(QtEnumPropertyManager* manager)
{
    connect(manager, SIGNAL(valueChanged(QtProperty*,int)), this, SLOT(slotPropertyChanged(QtProperty*,int)));
    connect(manager, SIGNAL(enumNamesChanged(QtProperty*,QStringList)), this,
            SLOT(slotEnumNamesChanged(QtProperty*,QStringList)));
}

void QtEnumEditorFactory::disconnectPropertyManager(QtEnumPropertyManager* manager)
{
    disconnect(manager, SIGNAL(valueChanged(QtProperty*,int)), this, SLOT(slotPropertyChanged(QtProperty*,int)));
    disconnect(manager, SIGNAL(enumNamesChanged(QtProperty*,QStringList)), this,
               SLOT(slotEnumNamesChanged(QtProperty*,QStringList)));
}

void QtEnumEditorFactory::slotPropertyChanged(QtProperty* property, int value)
{
    // A property without open editors gives an empty list, and the loop does nothing.
    const auto editors = d_->createdEditors.value(property);
    for (auto* editor : editors) {
        editor->blockSignals(true);
        editor->setCurrentIndex(value);
        editor->blockSignals(false);
    }
}

void QtEnumEditorFactory::slotEnumNamesChanged(QtProperty* property, const QStringList& names)
{
    if (!d_->createdEditors.contains(property)) {
        return;
    }
    const QtEnumPropertyManager* manager = propertyManager(property);
    if (!manager) {
        return;
    }
    const QMap<int, QIcon> icons = manager->enumIcons(property);
    const auto editors = d_->createdEditors.value(property);
    for (QComboBox* editor : editors) {
        // clear() resets the index to -1 and refilling may select item 0. Unblocked, both would
        // reach slotSetValue and change the property.
        editor->blockSignals(true);
        editor->clear();
        // The box was just emptied, so count() is 0 and the names take positions from 0 on.
        editor->insertItems(editor->count(), names);
        setItemIcons(editor, names.size(), icons);
        // Read from the manager, because clear() has lost the index the box had.
        editor->setCurrentIndex(manager->value(property));
        editor->blockSignals(false);
    }
}

void QtEnumEditorFactory::slotEnumIconsChanged(QtProperty* property, const QMap<int, QIcon>& icons)
{
    if (!d_->createdEditors.contains(property)) {
        return;
    }
    const QtEnumPropertyManager* manager = propertyManager(property);
    if (!manager) {
        return;
    }
    const qsizetype nameCount = manager->enumNames(property).size();
    const auto editors = d_->createdEditors.value(property);
    for (QComboBox* editor : editors) {
        editor->blockSignals(true);
        setItemIcons(editor, nameCount, icons);
        editor->setCurrentIndex(manager->value(property));
        editor->blockSignals(false);
    }
}

void QtEnumEditorFactory::slotSetValue(int value)
{
    // sender() names the box that was changed. It is set only during a signal's delivery, so this
    // slot cannot be called directly.
    d_->writeEditorValue(this, sender(), value);
}

void QtEnumEditorFactory::slotEditorDestroyed(QObject* object)
{
    // The destroyed signal comes from the QObject destructor: the combo box part is already gone,
    // and the pointer serves only as an address to look up.
    d_->slotEditorDestroyed(object);
}

#include "moc_qtenumeditorfactory.cpp"
