/*
 * Implements a manager that stores nothing per property: both lifecycle hooks are empty and
 * hasValue answers false whatever the property.
 */
#include "property_browser/qtgrouppropertymanager.h"

QtGroupPropertyManager::QtGroupPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent)
{
}

bool QtGroupPropertyManager::hasValue(const QtProperty*) const
{
    return false;
}

void QtGroupPropertyManager::initializeProperty(QtProperty*)
{
}

void QtGroupPropertyManager::uninitializeProperty(QtProperty*)
{
}

#include "moc_qtgrouppropertymanager.cpp"
