#pragma once

#include "property_browser/qtabstractpropertybrowser.h"

#include <QColor>

#include <cstdint>
#include <memory>

Q_MOC_INCLUDE(<QTreeWidgetItem>)

class QIcon;
class QModelIndex;
class QTreeWidgetItem;
class QtRefTreePropertyBrowserPrivate;

// A property browser that shows one row of a four-column tree per browser item: the name, the
// value (edited in place through the browser's factories), a button column (the row's action, or
// the revert button of a modified property) and a two-state link icon. Clicks on the button
// columns become the three click signals; the browser's current item follows the tree's current
// row and back.
class QtRefTreePropertyBrowser : public QtAbstractPropertyBrowser {
    Q_OBJECT
    Q_PROPERTY(int indentation READ indentation WRITE setIndentation)
    Q_PROPERTY(bool rootIsDecorated READ rootIsDecorated WRITE setRootIsDecorated)
    Q_PROPERTY(bool alternatingRowColors READ alternatingRowColors WRITE setAlternatingRowColors)
    Q_PROPERTY(bool headerVisible READ isHeaderVisible WRITE setHeaderVisible)
    Q_PROPERTY(ResizeMode resizeMode READ resizeMode WRITE setResizeMode)
    Q_PROPERTY(int splitterPosition READ splitterPosition WRITE setSplitterPosition)
    Q_PROPERTY(bool propertiesWithoutValueMarked READ propertiesWithoutValueMarked WRITE setPropertiesWithoutValueMarked)

public:
    enum ResizeMode { Interactive, Stretch, Fixed, ResizeToContents };
    Q_ENUM(ResizeMode)

    // The link icon of a row: none unless visible; enabled 1 shows the connected icon, 0 the
    // disconnected one, any other value none.
    struct IconState {
        bool visible = false;
        int32_t enabled = 0;
    };

    explicit QtRefTreePropertyBrowser(QWidget* parent = nullptr);
    ~QtRefTreePropertyBrowser() override;

    int indentation() const;
    void setIndentation(int indentation);
    bool rootIsDecorated() const;
    void setRootIsDecorated(bool decorated);
    bool alternatingRowColors() const;
    void setAlternatingRowColors(bool enable);
    bool isHeaderVisible() const;
    void setHeaderVisible(bool visible);
    ResizeMode resizeMode() const;
    // Any mode but Interactive, Fixed and ResizeToContents stretches the sections.
    void setResizeMode(ResizeMode mode);
    // The width of the name column; it lasts until the next resize of the view.
    int splitterPosition() const;
    void setSplitterPosition(int position);
    // Value-less rows get a branch indicator in the name column while the root is not decorated.
    bool propertiesWithoutValueMarked() const;
    void setPropertiesWithoutValueMarked(bool mark);

    // Operations on the row of an item; an item without a row is ignored (false for the queries).
    // editItem makes the value cell current and opens its editor.
    void editItem(QtBrowserItem* item);
    void setExpanded(QtBrowserItem* item, bool expanded);
    bool isExpanded(QtBrowserItem* item) const;
    void setItemVisible(QtBrowserItem* item, bool visible);
    bool isItemVisible(QtBrowserItem* item) const;
    // Rows of the item and its descendants without a colour of their own are painted with it; an
    // invalid colour removes the item's colour.
    void setBackgroundColor(QtBrowserItem* item, const QColor& color);
    QColor backgroundColor(QtBrowserItem* item) const;
    // The colour of the item or of its nearest ancestor that has one; invalid when none has.
    QColor effectiveBackgroundColor(QtBrowserItem* item) const;

    // Decorations of the row of a property: the row of the browser item with the lowest address
    // that shows it. Setters ignore a property without a row; iconState reports it not visible.
    IconState iconState(QtProperty* property) const;
    void setIconState(QtProperty* property, IconState state);
    // An action text or icon replaces the revert button; each setter clears the other.
    // accessibleName: what the action does, for screen readers (a symbol names nothing).
    void setPropertyActionText(QtProperty* property, const QString& text, const QString& accessibleName = {});
    void setPropertyActionIcon(QtProperty* property, const QIcon& icon, const QString& accessibleName = {});
    void clearPropertyActionIcon(QtProperty* property);

Q_SIGNALS:
    void collapsed(QtBrowserItem* item);
    void expanded(QtBrowserItem* item);
    // A left click in the button column of a row without an action (the revert button).
    void propertyIconClicked(QtProperty* property);
    // A left click in the link-icon column.
    void propertyIcon2Clicked(QtProperty* property);
    // A left click in the button column of a row with an action text or icon.
    void propertyActionIconClicked(QtProperty* property);

protected:
    void itemInserted(QtBrowserItem* item, QtBrowserItem* afterItem) override;
    void itemRemoved(QtBrowserItem* item) override;
    void itemChanged(QtBrowserItem* item) override;

private Q_SLOTS:
    void slotCollapsed(const QModelIndex& index);
    void slotExpanded(const QModelIndex& index);
    void slotCurrentBrowserItemChanged(QtBrowserItem* item);
    void slotCurrentTreeItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);

private:
    friend class QtRefTreePropertyBrowserPrivate;

    std::unique_ptr<QtRefTreePropertyBrowserPrivate> d_;
};
