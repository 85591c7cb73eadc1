/*
 * Edits cursor properties with combo boxes by keeping a hidden enum property beside each cursor
 * property being edited. A pick in a combo box changes the enum property, and slotEnumChanged
 * turns its value into a cursor for the real manager; a change of the cursor goes the other way
 * through slotPropertyChanged. The enum property is created with the first editor and deleted with
 * the last. Four maps tie editors, enum properties and cursor properties together.
 */
#include "property_browser/qtcursoreditorfactory.h"

#include "property_browser/qtcursordatabase.h"
#include "property_browser/qtenumeditorfactory.h"
#include "property_browser/qtenumpropertymanager.h"

#include <QList>
#include <QMap>
#include <QWidget>

class QtCursorEditorFactoryPrivate {
public:
    QtCursorEditorFactory* q = nullptr;
    QtEnumEditorFactory* enumEditorFactory = nullptr;
    QtEnumPropertyManager* enumPropertyManager = nullptr;
    // This map and enumToProperty are inverses, and a pair stays in them until the last editor for
    // it closes.
    QMap<QtProperty*, QtProperty*> propertyToEnum;
    QMap<QtProperty*, QtProperty*> enumToProperty;
    QMap<QtProperty*, QList<QWidget*>> enumToEditors;
    QMap<QWidget*, QtProperty*> editorToEnum;
    // Set while the factory itself moves a hidden enum property to a cursor's shape.
    bool updatingEnum = false;
};

QtCursorEditorFactory::QtCursorEditorFactory(QObject* parent)
    : QtAbstractEditorFactory<QtCursorPropertyManager>(parent)
    , d_(std::make_unique<QtCursorEditorFactoryPrivate>())
{
    d_->q = this;
    d_->enumEditorFactory = new QtEnumEditorFactory(this);
    d_->enumPropertyManager = new QtEnumPropertyManager(this);
    connect(d_->enumPropertyManager, SIGNAL(valueChanged(QtProperty*,int)), this,
            SLOT(slotEnumChanged(QtProperty*,int)));
    d_->enumEditorFactory->addPropertyManager(d_->enumPropertyManager);
}

// The inner factory and manager are children of this object, so QObject deletes them after d_ is
// gone.
QtCursorEditorFactory::~QtCursorEditorFactory() = default;

QWidget* QtCursorEditorFactory::createEditor(QtCursorPropertyManager* manager, QtProperty* property, QWidget* parent)
{
    QtProperty* enumProperty = d_->propertyToEnum.value(property, nullptr);
    // Further editors of the same property share one enum property, so they follow each other.
    if (!enumProperty) {
        const QtCursorDatabase* database = QtCursorDatabase::shared();
        enumProperty = d_->enumPropertyManager->addProperty(property->propertyName());
        d_->enumPropertyManager->setEnumNames(enumProperty, database->cursorShapeNames());
        d_->enumPropertyManager->setEnumIcons(enumProperty, database->cursorShapeIcons());
        // Set before the maps are filled: slotEnumChanged finds no cursor property yet, so the
        // initial value is not written back.
        d_->enumPropertyManager->setValue(enumProperty, database->cursorToValue(manager->value(property)));
        d_->propertyToEnum[property] = enumProperty;
        d_->enumToProperty[enumProperty] = property;
    }
    QtAbstractEditorFactoryBase* enumFactory = d_->enumEditorFactory;
    QWidget* editor = enumFactory->createEditor(enumProperty, parent);
    d_->enumToEditors[enumProperty].append(editor);
    d_->editorToEnum[editor] = enumProperty;
    connect(editor, SIGNAL(destroyed(QObject*)), this, SLOT(slotEditorDestroyed(QObject*)));
    return editor;
}

void QtCursorEditorFactory::connectPropertyManager(QtCursorPropertyManager* manager)
{
    connect(manager, SIGNAL(valueChanged(QtProperty*,QCursor)), this, SLOT(slotPropertyChanged(QtProperty*,QCursor)));
}

void QtCursorEditorFactory::disconnectPropertyManager(QtCursorPropertyManager* manager)
{
    disconnect(manager, SIGNAL(valueChanged(QtProperty*,QCursor)), this,
               SLOT(slotPropertyChanged(QtProperty*,QCursor)));
}

void QtCursorEditorFactory::slotPropertyChanged(QtProperty* property, const QCursor& cursor)
{
    QtProperty* enumProperty = d_->propertyToEnum.value(property, nullptr);
    if (!enumProperty) {
        return;
    }
    // Without the flag, slotEnumChanged would write the table's cursor back into the property that
    // has just changed.
    d_->updatingEnum = true;
    d_->enumPropertyManager->setValue(enumProperty, QtCursorDatabase::shared()->cursorToValue(cursor));
    d_->updatingEnum = false;
}

void QtCursorEditorFactory::slotEnumChanged(QtProperty* property, int value)
{
    if (d_->updatingEnum) {
        return;
    }
    QtProperty* cursorProperty = d_->enumToProperty.value(property, nullptr);
    if (!cursorProperty) {
        return;
    }
    if (QtCursorPropertyManager* manager = propertyManager(cursorProperty)) {
        manager->setValue(cursorProperty, QtCursorDatabase::shared()->valueToCursor(value));
    }
}

void QtCursorEditorFactory::slotEditorDestroyed(QObject* object)
{
    for (auto it = d_->editorToEnum.begin(); it != d_->editorToEnum.end(); ++it) {
        // The object arrives while it is being destroyed, so it is matched by address alone.
        if (static_cast<QObject*>(it.key()) != object) {
            continue;
        }
        // Copied out first, because erase invalidates the iterator.
        QWidget* editor = it.key();
        QtProperty* enumProperty = it.value();
        d_->editorToEnum.erase(it);
        QList<QWidget*>& editors = d_->enumToEditors[enumProperty];
        editors.removeAll(editor);
        if (editors.isEmpty()) {
            // The last editor has closed. Both links go before the enum property is deleted, so a
            // signal from the deletion finds no cursor property; the editors reference is invalid
            // after this remove.
            d_->enumToEditors.remove(enumProperty);
            QtProperty* cursorProperty = d_->enumToProperty.take(enumProperty);
            d_->propertyToEnum.remove(cursorProperty);
            delete enumProperty;
        }
        return;
    }
}

#include "moc_qtcursoreditorfactory.cpp"
