#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/optional/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <QFrame>
#include <QList>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;

namespace Plm {
class Emitter;
class SystemExportCompiler;
} // namespace Plm

namespace Ple {

class MainWnd;
class Project;
class System;

namespace Sw {

class FooterWidget;
class TreeWidgetEmitter;

// The effect tree: one row per emitter of the opened effect in the effect's order, and the footer
// row with "Add new emitter" last. Picking a row selects its emitter in the opened effect (the
// scheme shows it) and puts its properties into the panel, as a click or Return on it does again;
// the actions create, rename, delete, reflect, separate, copy and paste emitters, and switch the
// preview's drawing of the selected emitters' geometry (G) and wireframe (W), and drags reorder
// them or, with the link modifier, reflect them. The tree keeps no model data: each change goes through the open project, which
// commits it and updates the windows, and refresh rebuilds the rows from the model.
class Tree : public QTreeWidget {
    Q_OBJECT

public:
    using Uuid = boost::uuids::uuid;
    using ExportCompilers = std::vector<std::shared_ptr<Plm::SystemExportCompiler>>;

    // A row of an emitter; the view owns the item and the widget.
    struct Row {
        Uuid id;
        QTreeWidgetItem* item = nullptr;
        TreeWidgetEmitter* widget = nullptr;
    };

    // A child of the opened effect's resource window.
    explicit Tree(System* system);
    ~Tree() override;

    // Rows of gone emitters go, new ones come, moved ones are placed anew; every row refreshes,
    // and a change relayouts the rows on the next pass of the event loop.
    void refresh();
    // Every row shows what the compilers report about its emitter; rows made later get them too.
    void setExportCompilers(const ExportCompilers& compilers);
    // Opens the name editor of the emitter's row; nothing without one.
    void startRename(const Uuid& id);
    // Reads copied emitters from the clipboard text and, unless only checking, adds them to the
    // effect and updates the windows; false when the text holds no readable copy, and when the
    // paste is refused for a reference it would leave dangling (a notification says which).
    bool pasteFromText(const QString& text, bool checkOnly);
    // The emitter's row becomes the view's only selected row, without selecting the emitter anew.
    void selectRow(const Uuid& id);
    // The rows' "selected" marks follow the view's selection.
    void updateSelectionMarks();

    System* system() const { return system_; }
    Project* project() const;
    MainWnd* mainWnd() const;
    const std::vector<Row>& rows() const { return rows_; }
    TreeWidgetEmitter* rowWidget(const Uuid& id) const;
    QTreeWidgetItem* itemOf(const Uuid& id) const;
    QTreeWidgetItem* footerItem() const { return footerItem_; }
    FooterWidget* footer() const;
    // The emitter of an emitter row's item; none for the footer and other items.
    boost::optional<Uuid> emitterOf(const QTreeWidgetItem* item) const;
    bool isRelayoutPending() const { return relayoutPending_; }
    // Fills the context menu for the current selection.
    void fillContextMenu(QMenu& menu);

    QAction* separateAction() const { return separate_; }
    QAction* deleteAction() const { return delete_; }
    QAction* reflectAction() const { return reflect_; }
    QAction* renameAction() const { return rename_; }
    QAction* copyAction() const { return copy_; }
    QAction* pasteAction() const { return paste_; }
    QAction* createAction() const { return create_; }
    QAction* geometryAction() const { return geometry_; }
    QAction* wireframeAction() const { return wireframe_; }

public Q_SLOTS:
    void itemSelectionChangedImpl();
    // A click on a row, or Return on it.
    void itemClickedImpl(QTreeWidgetItem* item, int column);
    void actionSeparate();
    void actionDelete();
    void actionReflect();
    void actionRename();
    void actionCopy();
    void actionPaste();
    void actionCreate();
    void actionSwitchGeometry();
    void actionSwitchWireframe();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    Qt::DropActions supportedDropActions() const override;
    // A row selected alone reaches the opened effect before the next key or click acts.
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    friend class FooterWidget;

    bool placeRows();
    // The rows' controls in the Tab order as the rows show, after the list and before the footer.
    void orderTabStops();
    TreeWidgetEmitter* makeRowWidget(const Plm::Emitter& emitter);
    Row* rowOfItem(const QTreeWidgetItem* item);
    // The ids of the selected emitter rows, in the order the view reports its selection.
    std::vector<Uuid> selectedIds() const;
    // Hands the emitter of a row selected alone over to the opened effect, once: the view's
    // handler defers it until it has returned, and the next key, click or command hands it over
    // before it acts, so that input handled before the deferred call acts as it would after it.
    void announceSelection();
    // A new emitter named so, selected and in name edit once it exists.
    void createEmitter(const std::string& name);
    // The edit for each selected emitter of the opened effect's file, while the tree lives.
    void forEachSelected(const std::function<void(Project&, const boost::filesystem::path&, const Uuid&)>& edit);
    // What follows an action that added the emitter: it is selected and its name edited.
    void showAdded(const Uuid& id);
    // Tells through the main window's notifier that a copy or paste was refused, and why.
    void notifyRefused(const QString& text, const std::exception& reason) const;
    // The switch of every selected row that shows it, as a click on its button; a screen reader
    // hears the current row's new state.
    void switchSelected(bool (TreeWidgetEmitter::*offers)() const, void (TreeWidgetEmitter::*flip)());
    // The switch's action is checked when every selected row that shows it has it on; false when
    // no selected row shows it.
    bool markSwitch(QAction* action, bool (TreeWidgetEmitter::*offers)() const, bool (TreeWidgetEmitter::*on)() const);

    System* system_;
    std::vector<Row> rows_;
    QTreeWidgetItem* footerItem_ = nullptr;
    bool suppressSelection_ = false;
    bool keepSelection_ = false;
    // The emitter of the row selected alone, not yet handed to the opened effect; none once the
    // selection has changed again or the effect has selected an emitter itself (selectRow).
    boost::optional<Uuid> pendingSelection_;
    QAction* separate_ = nullptr;
    QAction* delete_ = nullptr;
    QAction* reflect_ = nullptr;
    QAction* rename_ = nullptr;
    QAction* copy_ = nullptr;
    QAction* paste_ = nullptr;
    QAction* create_ = nullptr;
    QAction* geometry_ = nullptr;
    QAction* wireframe_ = nullptr;
    bool relayoutPending_ = false;
    int relayoutTimer_ = 0;
    QList<QTreeWidgetItem*> previousSelection_;
    ExportCompilers compilers_;
};

// The footer row of the effect tree: the button that adds a new emitter.
class FooterWidget : public QFrame {
    Q_OBJECT

public:
    explicit FooterWidget(Tree* tree);

public Q_SLOTS:
    void createEmitterClicked();

private:
    Tree* tree_;
};

} // namespace Sw
} // namespace Ple
