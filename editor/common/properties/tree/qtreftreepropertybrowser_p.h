#pragma once

#include "common/properties/tree/qtreftreepropertybrowser.h"

#include <QColor>
#include <QIcon>
#include <QString>

#include <map>
#include <utility>

class QModelIndex;
class QTreeWidgetItem;
class QtPropertyEditorDelegate;
class QtRefPropertyEditorView;

// The columns of every row: name, value, action or revert button, link icon.
namespace QtRefTreeColumns {
inline constexpr int Name = 0;
inline constexpr int Value = 1;
inline constexpr int Action = 2;
inline constexpr int Link = 3;
} // namespace QtRefTreeColumns

// Lightens an inherited background for alternate rows.
inline constexpr int AlternateRowLighter = 112;

// The decorations of one row, kept from its first refresh to its removal. At most one of the
// action icon and the action text is set.
struct QtRefTreeRowState {
    QtRefTreePropertyBrowser::IconState icon2State;
    QIcon actionIcon;
    QString actionText;
    // What a screen reader hears for the action cell; the text or the row's name when empty.
    QString actionName;
};

// The state of a tree browser, shared with its view and its delegate.
class QtRefTreePropertyBrowserPrivate {
public:
    explicit QtRefTreePropertyBrowserPrivate(QtRefTreePropertyBrowser* browser);

    void init();

    // The browser item of the view row of an index; null when the row shows none.
    QtBrowserItem* itemOfIndex(const QModelIndex& index) const;
    QtProperty* propertyOfIndex(const QModelIndex& index) const;
    QColor effectiveBackgroundColor(QtBrowserItem* item) const;
    // The row state of the browser item with the lowest address that shows the property, with
    // that item; null for both when no row shows the property.
    std::pair<QtBrowserItem*, QtRefTreeRowState*> rowStateOf(QtProperty* property);
    // Changes the row state of the property's row and refreshes the row; nothing without a row.
    template <class Change>
    void changeRowState(QtProperty* property, Change change)
    {
        const auto [item, state] = rowStateOf(property);
        if (state) {
            change(*state);
            updateItem(rowOfItem.at(item));
        }
    }
    // The row of the delegate's open editor; null when none is open.
    QTreeWidgetItem* editedRow() const;

    void insertRow(QtBrowserItem* item, QtBrowserItem* afterItem);
    void removeRow(QtBrowserItem* item);
    void updateItem(QTreeWidgetItem* row);
    void updateValuelessRows();
    void enableItem(QTreeWidgetItem* row);
    void disableItem(QTreeWidgetItem* row);

    QtRefTreePropertyBrowser* const q;
    std::map<QtBrowserItem*, QTreeWidgetItem*> rowOfItem;
    std::map<QTreeWidgetItem*, QtBrowserItem*> itemOfRow;
    std::map<QtBrowserItem*, QtRefTreeRowState> rowStates;
    std::map<QtBrowserItem*, QColor> backgroundColors;
    QtRefPropertyEditorView* treeWidget = nullptr;
    bool headerVisible = true;
    QtRefTreePropertyBrowser::ResizeMode resizeMode = QtRefTreePropertyBrowser::Stretch;
    QtPropertyEditorDelegate* delegate = nullptr;
    bool propertiesWithoutValueMarked = false;
    bool settingCurrentFromTree = false;
    QIcon branchIcon;
    QIcon revertIcon;
    QIcon connEnabledIcon;
    QIcon connDisabledIcon;

private:
    // Closes the open editors of the row and of every row below it through the view.
    void closeEditorsBelow(QTreeWidgetItem* row);
};
