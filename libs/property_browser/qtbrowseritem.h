#pragma once

#include <QList>

#include <memory>

class QtAbstractPropertyBrowser;
class QtBrowserItemPrivate;
class QtProperty;

// One place at which a browser shows a property: a property shown under two parent items has
// two items. Items are created and deleted only by their browser.
class QtBrowserItem {
public:
    QtBrowserItem(const QtBrowserItem&) = delete;
    QtBrowserItem& operator=(const QtBrowserItem&) = delete;

    QtProperty* property() const;
    // The item of the parent property; null at the top level.
    QtBrowserItem* parent() const;

private:
    friend class QtAbstractPropertyBrowserPrivate;

    QtBrowserItem(QtAbstractPropertyBrowser* browser, QtProperty* property, QtBrowserItem* parent);
    ~QtBrowserItem();

    // The items of the sub-properties, in display order.
    QList<QtBrowserItem*>& children();

    std::unique_ptr<QtBrowserItemPrivate> d_;
};
