/*
 * Implements the nodes of the property graph and the links between them. Each link is recorded on
 * both sides, in the parent's ordered list and in the child's set of parents, so one property may
 * appear under several parents. Insertion keeps the graph free of loops and duplicate children.
 * The nodes emit nothing themselves: changes are announced through the signals of their manager,
 * which also answers the questions about values.
 */
#include "property_browser/qtproperty.h"

#include "property_browser/qtabstractpropertymanager.h"

#include <QIcon>
#include <QSet>

class QtPropertyPrivate {
public:
    explicit QtPropertyPrivate(QtAbstractPropertyManager* manager)
        : manager(manager)
    {
    }

    // Mirror of the parents' subProperties lists; code that changes one side must change the
    // other, or a destroyed property would leave a dangling pointer behind.
    QSet<QtProperty*> parents;
    QList<QtProperty*> subProperties;
    QString valueToolTip;
    QString descriptionToolTip;
    QString statusTip;
    QString whatsThis;
    QString name;
    bool enabled = true;
    bool modified = false;
    // Used without a null check, even in the property's destructor, so it must be non-null and
    // outlive the property.
    QtAbstractPropertyManager* const manager;
};

namespace {

// Whether target lies below root, walked breadth-first with each property expanded once.
bool hasDescendant(const QtProperty* root, const QtProperty* target)
{
    QList<QtProperty*> pending = root->subProperties();
    QSet<QtProperty*> visited;
    while (!pending.isEmpty()) {
        QtProperty* next = pending.takeFirst();
        if (next == target) {
            return true;
        }
        // A property with several parents can be queued more than once. If B and C both hold D, D
        // is taken twice but its children are queued once.
        if (!visited.contains(next)) {
            visited.insert(next);
            pending += next->subProperties();
        }
    }
    return false;
}

} // namespace

QtProperty::QtProperty(QtAbstractPropertyManager* manager)
    : d_(std::make_unique<QtPropertyPrivate>(manager))
{
}

QtProperty::~QtProperty()
{
    // Iterates over a copy, since listeners may change the set of parents while the signals are
    // sent.
    const QSet<QtProperty*> parents = d_->parents;
    for (QtProperty* parent : parents) {
        // A listener may have deleted a parent meanwhile; its destructor then unlinked it.
        if (d_->parents.contains(parent)) {
            // Sent before the link is cut, so listeners still find this property in the parent's
            // list.
            Q_EMIT parent->d_->manager->propertyRemoved(this, parent);
        }
    }

    // The manager lets go of the property while the remaining links to parents and children are
    // still in place.
    d_->manager->forgetProperty(this);

    for (QtProperty* child : std::as_const(d_->subProperties)) {
        // Children lose only their back link; they are not deleted along with this property.
        child->d_->parents.remove(this);
    }
    for (QtProperty* parent : std::as_const(d_->parents)) {
        parent->d_->subProperties.removeAll(this);
    }
}

QList<QtProperty*> QtProperty::subProperties() const
{
    return d_->subProperties;
}

QtAbstractPropertyManager* QtProperty::propertyManager() const
{
    return d_->manager;
}

QString QtProperty::propertyName() const
{
    return d_->name;
}

QString QtProperty::valueToolTip() const
{
    return d_->valueToolTip;
}

QString QtProperty::descriptionToolTip() const
{
    return d_->descriptionToolTip;
}

QString QtProperty::statusTip() const
{
    return d_->statusTip;
}

QString QtProperty::whatsThis() const
{
    return d_->whatsThis;
}

bool QtProperty::isEnabled() const
{
    return d_->enabled;
}

bool QtProperty::isModified() const
{
    return d_->modified;
}

bool QtProperty::hasValue() const
{
    return d_->manager->hasValue(this);
}

QIcon QtProperty::valueIcon() const
{
    return d_->manager->valueIcon(this);
}

QString QtProperty::valueText() const
{
    return d_->manager->valueText(this);
}

namespace {

// Reports whether the value differed, so setters given the current value emit no propertyChanged.
template <class T>
bool storeIfChanged(T& field, const T& value)
{
    if (field == value) {
        return false;
    }
    field = value;
    return true;
}

} // namespace

void QtProperty::setPropertyName(const QString& text)
{
    if (storeIfChanged(d_->name, text)) {
        propertyChanged();
    }
}

void QtProperty::setValueToolTip(const QString& text)
{
    if (storeIfChanged(d_->valueToolTip, text)) {
        propertyChanged();
    }
}

void QtProperty::setDescriptionToolTip(const QString& text)
{
    if (storeIfChanged(d_->descriptionToolTip, text)) {
        propertyChanged();
    }
}

void QtProperty::setStatusTip(const QString& text)
{
    if (storeIfChanged(d_->statusTip, text)) {
        propertyChanged();
    }
}

void QtProperty::setWhatsThis(const QString& text)
{
    if (storeIfChanged(d_->whatsThis, text)) {
        propertyChanged();
    }
}

void QtProperty::setEnabled(bool enable)
{
    if (storeIfChanged(d_->enabled, enable)) {
        propertyChanged();
    }
}

void QtProperty::setModified(bool modified)
{
    if (storeIfChanged(d_->modified, modified)) {
        propertyChanged();
    }
}

void QtProperty::addSubProperty(QtProperty* property)
{
    // A null predecessor means the front in insertSubProperty, which for an empty list is also the
    // end.
    QtProperty* after = d_->subProperties.isEmpty() ? nullptr : d_->subProperties.last();
    insertSubProperty(property, after);
}

void QtProperty::insertSubProperty(QtProperty* property, QtProperty* afterProperty)
{
    // Besides null and itself, refuses a property that already has this one below it, since the
    // link would close a loop.
    if (!property || property == this || hasDescendant(property, this)) {
        return;
    }

    // These defaults hold when afterProperty is null or not a child: the property goes first and
    // is announced with a null predecessor.
    qsizetype position = 0;
    QtProperty* announcedAfter = nullptr;
    for (qsizetype i = 0; i < d_->subProperties.size(); ++i) {
        QtProperty* child = d_->subProperties.at(i);
        if (child == property) {
            // Already a child, so neither order nor links change. The loop also runs on past
            // afterProperty, because the duplicate may come later.
            return;
        }
        if (afterProperty && child == afterProperty) {
            // With children A, B, C and afterProperty B at index 1, the position is 2 and the
            // result is A, B, new, C.
            position = i + 1;
            announcedAfter = afterProperty;
        }
    }

    d_->subProperties.insert(position, property);
    property->d_->parents.insert(this);
    // Emitted once both sides are linked, so listeners see the finished structure.
    Q_EMIT d_->manager->propertyInserted(property, this, announcedAfter);
}

void QtProperty::removeSubProperty(QtProperty* property)
{
    // Only a present link is announced and undone: a removal that would not happen is no
    // news to the listeners.
    if (!property || !d_->subProperties.contains(property)) {
        return;
    }

    // Announced while the link still exists, so a listener can look up the property's place under
    // this parent.
    Q_EMIT d_->manager->propertyRemoved(property, this);

    // A listener that deleted the property has unlinked it already.
    if (d_->subProperties.removeOne(property)) {
        // Reached only if the pointer was still in the list. removeOne merely compares pointers,
        // so a property deleted by a listener is not dereferenced.
        property->d_->parents.remove(this);
    }
}

void QtProperty::propertyChanged()
{
    Q_EMIT d_->manager->propertyChanged(this);
}
