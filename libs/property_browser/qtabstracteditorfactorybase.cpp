/*
 * Passes the parent to QObject, which then owns the factory.
 */
#include "property_browser/qtabstracteditorfactorybase.h"

QtAbstractEditorFactoryBase::QtAbstractEditorFactoryBase(QObject* parent)
    : QObject(parent)
{
}

#include "moc_qtabstracteditorfactorybase.cpp"
