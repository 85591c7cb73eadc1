/*
 * Holds one node of a browser's item tree. Browser, property and parent are fixed at construction,
 * while the list of children is handed out by reference for the browser to edit. The node owns
 * none of them: deleting an item deletes neither its children nor its property.
 */
#include "property_browser/qtbrowseritem.h"

class QtBrowserItemPrivate {
public:
    QtBrowserItemPrivate(QtAbstractPropertyBrowser* browser, QtProperty* property, QtBrowserItem* parent)
        : browser(browser)
        , property(property)
        , parent(parent)
    {
    }

    QtAbstractPropertyBrowser* const browser;
    QtProperty* const property;
    QtBrowserItem* const parent;
    QList<QtBrowserItem*> children;
};

QtBrowserItem::QtBrowserItem(QtAbstractPropertyBrowser* browser, QtProperty* property, QtBrowserItem* parent)
    : d_(std::make_unique<QtBrowserItemPrivate>(browser, property, parent))
{
}

QtBrowserItem::~QtBrowserItem() = default;

QtProperty* QtBrowserItem::property() const
{
    return d_->property;
}

QtBrowserItem* QtBrowserItem::parent() const
{
    return d_->parent;
}

QList<QtBrowserItem*>& QtBrowserItem::children()
{
    return d_->children;
}
