/*
 * Creates properties, keeps the set of those alive and takes each one out again when it dies.
 * addProperty puts a property into the set before its record is initialised, and forgetProperty
 * goes the opposite way: it announces, drops the record and then empties the set entry. clear
 * depends on that path, since its loop ends only because each deletion shrinks the set.
 */
#include "property_browser/qtabstractpropertymanager.h"

#include "property_browser/qtproperty.h"

#include <QIcon>

class QtAbstractPropertyManagerPrivate {
public:
    QSet<QtProperty*> properties;
};

QtAbstractPropertyManager::QtAbstractPropertyManager(QObject* parent)
    : QObject(parent)
    , d_(std::make_unique<QtAbstractPropertyManagerPrivate>())
{
}

QtAbstractPropertyManager::~QtAbstractPropertyManager()
{
    // Derived managers with their own records call clear in their own destructors: at this point
    // uninitializeProperty no longer reaches their overrides.
    clear();
}

QSet<QtProperty*> QtAbstractPropertyManager::properties() const
{
    return d_->properties;
}

void QtAbstractPropertyManager::clear()
{
    // Each deletion takes the property out of the set.
    while (!d_->properties.isEmpty()) {
        delete *d_->properties.cbegin();
    }
}

QtProperty* QtAbstractPropertyManager::addProperty(const QString& name)
{
    QtProperty* property = createProperty();
    if (!property) {
        return nullptr;
    }
    property->setPropertyName(name);
    d_->properties.insert(property);
    initializeProperty(property);
    return property;
}

bool QtAbstractPropertyManager::hasValue(const QtProperty*) const
{
    return true;
}

QIcon QtAbstractPropertyManager::valueIcon(const QtProperty*) const
{
    return QIcon();
}

QString QtAbstractPropertyManager::valueText(const QtProperty*) const
{
    return QString();
}

void QtAbstractPropertyManager::uninitializeProperty(QtProperty*)
{
}

QtProperty* QtAbstractPropertyManager::createProperty()
{
    return new QtProperty(this);
}

void QtAbstractPropertyManager::forgetProperty(QtProperty* property)
{
    if (!d_->properties.contains(property)) {
        return;
    }
    // The set entry goes last, so properties() still contains the property while listeners and
    // uninitializeProperty run.
    Q_EMIT propertyDestroyed(property);
    uninitializeProperty(property);
    d_->properties.remove(property);
}

#include "moc_qtabstractpropertymanager.cpp"
