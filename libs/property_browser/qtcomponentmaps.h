#pragma once

#include <QList>
#include <QMap>

#include <utility>

class QtProperty;

// The component sub-properties of a compound manager's properties: for each component (by its
// index in the manager's component order) the map from parent to component and back. A
// component deleted from outside leaves a null entry in its parent's map.
class QtComponentMaps {
public:
    explicit QtComponentMaps(int componentCount);

    // Records component as the parent's component at index.
    void add(int index, QtProperty* parent, QtProperty* component);
    // The parent's component at index; null when missing or deleted.
    QtProperty* component(int index, const QtProperty* parent) const;
    // The index and the parent of a component, searched in component order; (-1, null) for a
    // property that is no component.
    std::pair<int, QtProperty*> parentOf(const QtProperty* component) const;
    // A component is being destroyed by anyone: its parent's entry becomes null.
    void componentDestroyed(const QtProperty* component);
    // Deletes the parent's components in component order and forgets the parent.
    void removeParent(const QtProperty* parent);

private:
    QList<QMap<const QtProperty*, QtProperty*>> parentToComponent_;
    QList<QMap<const QtProperty*, QtProperty*>> componentToParent_;
};
