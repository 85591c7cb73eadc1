#pragma once

#include <QItemDelegate>
#include <QPersistentModelIndex>

#include <map>

class QTreeWidgetItem;
class QtProperty;
class QtRefTreePropertyBrowserPrivate;

// The cell delegate of a QtRefTreePropertyBrowser: the value column's editors come from the
// browser's factories (values travel through them, never through the model), modified names are
// bold, cells take the inherited background colour and no focus frame (the button cells keep
// theirs), editors are named after their row, and an editor stays open while another window takes
// the focus. It does not own the editors; it forgets them when they
// are destroyed.
class QtPropertyEditorDelegate : public QItemDelegate {
    Q_OBJECT

public:
    explicit QtPropertyEditorDelegate(QObject* parent = nullptr);
    ~QtPropertyEditorDelegate() override;

    void setBrowserPrivate(QtRefTreePropertyBrowserPrivate* browserPrivate) { browserPrivate_ = browserPrivate; }

    // The row and the widget of the editor created last; null when it is gone.
    QTreeWidgetItem* editedRow() const { return editedRow_; }
    QWidget* editedEditor() const { return editedEditor_; }
    // The open editor of the property; null when none is open.
    QWidget* editorOfProperty(QtProperty* property) const;
    // The cell an editor was made for; invalid for an unknown editor or a removed row.
    QModelIndex indexOfEditor(QWidget* editor) const;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    void setEditorData(QWidget*, const QModelIndex&) const override {}
    bool eventFilter(QObject* object, QEvent* event) override;

private Q_SLOTS:
    void slotEditorDestroyed(QObject* object);

private:
    // createEditor is const in the delegate interface, yet it records each editor.
    mutable std::map<QWidget*, QtProperty*> propertyOfEditor_;
    mutable std::map<QtProperty*, QWidget*> editorOfProperty_;
    mutable std::map<QWidget*, QPersistentModelIndex> indexOfEditor_;
    QtRefTreePropertyBrowserPrivate* browserPrivate_ = nullptr;
    mutable QTreeWidgetItem* editedRow_ = nullptr;
    mutable QWidget* editedEditor_ = nullptr;
};
