/*
 * Keeps the links between compound properties and their components in both directions, one pair of
 * maps per component index. Adding fills both directions, and losing a component must clear both,
 * or a later lookup would return a deleted property.
 */
#include "property_browser/qtcomponentmaps.h"

#include "property_browser/qtproperty.h"

QtComponentMaps::QtComponentMaps(int componentCount)
    : parentToComponent_(componentCount)
    , componentToParent_(componentCount)
{
}

void QtComponentMaps::add(int index, QtProperty* parent, QtProperty* component)
{
    parentToComponent_[index][parent] = component;
    componentToParent_[index][component] = parent;
}

QtProperty* QtComponentMaps::component(int index, const QtProperty* parent) const
{
    return parentToComponent_.at(index).value(parent, nullptr);
}

std::pair<int, QtProperty*> QtComponentMaps::parentOf(const QtProperty* component) const
{
    for (int i = 0; i < componentToParent_.size(); ++i) {
        const auto it = componentToParent_.at(i).constFind(component);
        if (it != componentToParent_.at(i).cend()) {
            return {i, *it};
        }
    }
    return {-1, nullptr};
}

void QtComponentMaps::componentDestroyed(const QtProperty* component)
{
    for (int i = 0; i < componentToParent_.size(); ++i) {
        const auto it = componentToParent_[i].find(component);
        if (it != componentToParent_[i].end()) {
            // Written before the erase, since the iterator supplies the parent.
            parentToComponent_[i][*it] = nullptr;
            componentToParent_[i].erase(it);
            return;
        }
    }
}

void QtComponentMaps::removeParent(const QtProperty* parent)
{
    for (int i = 0; i < parentToComponent_.size(); ++i) {
        if (QtProperty* component = parentToComponent_[i].value(parent, nullptr)) {
            // Unlinked before the deletion, so a notice that comes back through componentDestroyed
            // finds no match and leaves the maps alone.
            componentToParent_[i].remove(component);
            delete component;
        }
        parentToComponent_[i].remove(parent);
    }
}
