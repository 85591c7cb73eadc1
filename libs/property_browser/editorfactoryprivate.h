#pragma once

#include "property_browser/qtabstracteditorfactory.h"

#include <QList>
#include <QMap>

class QWidget;

// The record of the editors that a factory has made: the open editors of each property, in
// creation order, and the property of each editor. Neither map owns what it points to; an
// editor leaves the record on its destroyed signal (slotEditorDestroyed).
template <class Editor>
class EditorFactoryPrivate {
public:
    using EditorList = QList<Editor*>;

    // A new editor with the parent widget, registered for the property.
    Editor* createEditor(QtProperty* property, QWidget* parent)
    {
        auto* editor = new Editor(parent);
        initializeEditor(property, editor);
        return editor;
    }

    // Registers an editor that the factory constructed itself.
    void initializeEditor(QtProperty* property, Editor* editor)
    {
        createdEditors[property].append(editor);
        editorToProperty.insert(editor, property);
    }

    // Forgets a destroyed editor; an object that is no registered editor changes nothing.
    void slotEditorDestroyed(QObject* object)
    {
        for (auto it = editorToProperty.begin(); it != editorToProperty.end(); ++it) {
            if (static_cast<QObject*>(it.key()) != object) {
                continue;
            }
            QtProperty* property = it.value();
            const auto editors = createdEditors.find(property);
            if (editors != createdEditors.end()) {
                editors->removeAll(it.key());
                if (editors->isEmpty()) {
                    createdEditors.erase(editors);
                }
            }
            editorToProperty.erase(it);
            return;
        }
    }

    // The property that the editor edits; null for an object that is no registered editor.
    QtProperty* propertyOfEditor(const QObject* object) const
    {
        for (auto it = editorToProperty.cbegin(); it != editorToProperty.cend(); ++it) {
            if (static_cast<const QObject*>(it.key()) == object) {
                return it.value();
            }
        }
        return nullptr;
    }

    // Writes what the user entered in an editor (the sender of the signal being delivered)
    // through the manager's setValue. Dropped when the sender is no registered editor or the
    // factory no longer serves the property's manager.
    template <class PropertyManager, class Value>
    void writeEditorValue(const QtAbstractEditorFactory<PropertyManager>* factory, const QObject* editor,
                          const Value& value) const
    {
        QtProperty* property = propertyOfEditor(editor);
        if (!property) {
            return;
        }
        if (PropertyManager* manager = factory->propertyManager(property)) {
            manager->setValue(property, value);
        }
    }

    QMap<QtProperty*, EditorList> createdEditors;
    QMap<Editor*, QtProperty*> editorToProperty;
};
