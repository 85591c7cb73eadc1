#pragma once

#include <boost/filesystem/path.hpp>

#include <QList>
#include <QPointer>
#include <QTreeWidget>

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QAction;
class QMenu;
class QMimeData;

namespace Plm {
class Project;
class ProjectFolder;
class ProjectResourceHandler;
class SystemExportCompiler;
} // namespace Plm

namespace Ple {

class INotifier;
class Project;
class ProjectWnd;

namespace Pw {

class TreeWidgetBase;
class TreeWidgetFolderBase;

// The tree of one project's resources folder: a folder row per folder (sub-folders first) and a
// row per resource file, built a few rows per pass of the event loop and kept in step with the
// model by adding missing rows and dropping stale ones. Its context menu, keys, clipboard and
// drag and drop act on the selected rows through the open project (tree_commands.cpp).
class Tree : public QTreeWidget {
    Q_OBJECT

public:
    using Path = boost::filesystem::path;
    using Compilers = std::vector<std::shared_ptr<Plm::SystemExportCompiler>>;

    // An item and its row widget. A row is placed in its item (and owned by the view from then on)
    // once the item's parent is expanded, so that the view lays out only rows that can be seen;
    // until then the tree keeps it hidden.
    struct TreeRow {
        QTreeWidgetItem* item = nullptr;
        TreeWidgetBase* widget = nullptr;
        bool placed = false;
    };
    // Paths in the order of their text: the model's paths are compared as they are spelt.
    struct PathLess {
        bool operator()(const Path& a, const Path& b) const { return a.native() < b.native(); }
    };
    using Rows = std::map<Path, TreeRow, PathLess>;

    // One row still to create: its parent folder's path (empty for the root) and its place among
    // the parent's children (sub-folders first, then resources).
    struct LoadTask {
        enum Kind { Folder = 0, Resource = 1 };
        Kind kind = Folder;
        Path parentPath;
        int index = 0;
        Path folderPath;
        Path resourcePath;
    };

    // Rows created per pass of the event loop while building.
    static constexpr size_t RowsPerPass = 2;

    Tree(ProjectWnd* owner, INotifier* notifier);
    ~Tree() override;

    // Abandons a running build, removes every row and builds the rows of the model (none for null).
    void setProjectModel(Plm::Project* model);
    // Drops the rows the model no longer has, then builds the missing ones or, when none is
    // missing, refreshes every row.
    void syncWithModel();
    // Scrolls the row of the resource or folder into view.
    void scrollToPath(const Path& path);
    // Opens the name editor of the row of the resource or folder.
    void revealPath(const Path& path);
    // Hands the export results of an opened effect to its row, which shows their messages.
    void showSystemIssues(const Path& path, const Compilers& compilers);
    // The root folder's item; null before it exists.
    QTreeWidgetItem* rootItem() const;

    Plm::Project* projectModel() const { return model_; }
    ProjectWnd* projectWnd() const { return owner_; }
    Project* project() const;
    // An effect row's name editor is open: activation and keys are ignored meanwhile.
    void setEditing(bool editing) { editing_ = editing; }
    bool isEditing() const { return editing_; }
    bool isLoading() const { return loading_; }
    // The hidden parent of the rows not placed yet: the tree itself keeps few child widgets, which
    // Qt walks whenever it paints or moves one of them.
    QWidget* rowHolder() const { return rowHolder_; }

    const Rows& resourceRows() const { return resourceRows_; }
    const Rows& folderRows() const { return folderRows_; }
    // The row of a resource or folder path (resources first); null when there is none.
    TreeWidgetBase* rowWidget(const Path& path) const;
    QTreeWidgetItem* itemOf(const Path& path) const;
    // The path of the item's row and whether it is a folder row; null for an item without a row.
    const Path* pathOf(const QTreeWidgetItem* item, bool* isFolder = nullptr) const;
    // Refreshes every placed resource row, then every placed folder row, in path order (the other
    // rows are refreshed when they are placed); true when one of them changed its layout.
    bool refreshRows();
    // The model's handler and folder of a path; during a refresh of the rows from a lookup table of
    // the model made for it.
    std::shared_ptr<Plm::ProjectResourceHandler> handlerOf(const Path& path) const;
    Plm::ProjectFolder* folderOf(const Path& path) const;

    // The path list of the items' rows, counting the resource and folder paths put in; null
    // without a model.
    QMimeData* createMimeData(const QList<QTreeWidgetItem*>& items, size_t* resources = nullptr,
                              size_t* folders = nullptr) const;
    // Puts the selection's path list on the clipboard and tells how many paths it holds.
    void copySelection();
    // Whether the clipboard holds a path list and the paste target resolves to a folder.
    bool canPaste() const;
    // Copies the clipboard's effects into the paste target's folder (a copy also within a project).
    void pasteClipboard();
    // The source project and paths of the data and the folder the target item stands for; false
    // when the data holds no path list or the item resolves to no folder.
    bool resolveDrop(const QTreeWidgetItem* target, const QMimeData* data, Path& sourceProject, Path& targetFolder,
                     std::vector<Path>& paths) const;
    // Whether a drag of the paths within this project may drop on the folder: a move that changes
    // something and replaces nothing.
    bool canMoveInto(const std::vector<Path>& paths, const Path& targetFolder) const;

    QAction* discardChangesAction() const { return discardChangesAction_; }
    QAction* deleteAction() const { return deleteAction_; }
    QAction* renameAction() const { return renameAction_; }
    QAction* copyAction() const { return copyAction_; }
    QAction* pasteAction() const { return pasteAction_; }
    // "Create effect" (Ctrl+N) and "Create folder" (Ctrl+Shift+N): in the selected folder, the
    // folder of the selected resource, or the project's root; their keys work while the focus is
    // in this tree, so that only the focused project answers them.
    QAction* createEffectAction() const { return createEffectAction_; }
    QAction* createFolderAction() const { return createFolderAction_; }
    // The folder row the create actions work in; null while the tree has no rows.
    TreeWidgetFolderBase* createTarget() const;

Q_SIGNALS:
    void progressiveLoadingStarted();
    void progressiveLoadingProgress(size_t current, size_t total);
    void progressiveLoadingFinished();

public Q_SLOTS:
    // Commands of the tree that its menu and keys do not use.
    void actionSeparate();
    void actionReflect();
    void actionCleanExport();
    void saveAll();
    void refreshProject();
    void closeProject();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    Qt::DropActions supportedDropActions() const override;
    // Items that go into a collapsed folder change nothing on the screen but the folder's branch
    // sign: the view's own handling, which re-places every row widget, runs only for the first.
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

private Q_SLOTS:
    void itemActivatedImpl(QTreeWidgetItem* item, int column);
    void itemClickedImpl(QTreeWidgetItem* item, int column);
    void onSelectionChanged();
    void actionDiscardChanges();
    void actionDelete();
    void actionRename();
    void actionCreateEffect();
    void actionCreateFolder();

private:
    struct ItemRow {
        bool folder = false;
        Path path;
    };

    void createActions();
    void abandonBuild();
    void startBuild();
    void enqueueMissing(const Plm::ProjectFolder& from);
    void loadNextBatch();
    void finishLoading();
    void addFolderRow(const LoadTask& task);
    void addResourceRow(const LoadTask& task);
    void recordRow(Rows& rows, const Path& path, QTreeWidgetItem* item, TreeWidgetBase* widget, bool folder);
    // Places the row in its item when the item's parent is expanded (or the item is top level).
    void placeWhenShown(TreeRow& row);
    void place(TreeRow& row);
    // Places the rows of the item's children and of their expanded descendants.
    void placeChildren(QTreeWidgetItem* item);
    TreeRow* rowOfItem(const QTreeWidgetItem* item);
    // The lookup table of the model's folders and handlers by path, used while the rows refresh.
    void indexModel();
    void removeStaleRows();
    // Takes the item out of the view with its descendants, and their rows with them.
    void removeRow(QTreeWidgetItem* item);
    void clearRows();
    // The item a drop or a drag over the position aims at: the row there, else the root row.
    QTreeWidgetItem* dropTarget(const QPoint& position) const;
    // The paste target: the only selected item, or the root row when nothing is selected.
    QTreeWidgetItem* pasteTarget() const;
    bool isRootItem(const QTreeWidgetItem* item) const;
    void buildContextMenu(QMenu& menu, const QList<QTreeWidgetItem*>& selection);
    void moveInto(const std::vector<Path>& paths, const Path& targetFolder);

    ProjectWnd* owner_;
    INotifier* notifier_;
    QWidget* rowHolder_;
    Plm::Project* model_ = nullptr;
    Rows resourceRows_;
    Rows folderRows_;
    // Which row each item holds, so that an item finds its row without a walk over the rows.
    std::unordered_map<const QTreeWidgetItem*, ItemRow> itemRows_;
    // Keys view the paths of the model's folders and handlers, which the model keeps while it is
    // not changed (the handlers are held as well).
    struct ModelIndex {
        std::unordered_map<std::string_view, Plm::ProjectFolder*> folders;
        std::unordered_map<std::string_view, std::shared_ptr<Plm::ProjectResourceHandler>> handlers;
    };
    // Set only while the rows refresh right after a walk over the model.
    std::unique_ptr<ModelIndex> index_;
    QAction* discardChangesAction_ = nullptr;
    QAction* deleteAction_ = nullptr;
    QAction* renameAction_ = nullptr;
    QAction* copyAction_ = nullptr;
    QAction* pasteAction_ = nullptr;
    QAction* createEffectAction_ = nullptr;
    QAction* createFolderAction_ = nullptr;
    bool editing_ = false;
    bool keepSelection_ = false;
    // The context menu last shown; the next one replaces it. Not deleted as it hides: it hides
    // before its entry's command runs, and a command that asks a question runs an event loop that
    // would delete the menu under its own mouse release.
    QPointer<QMenu> contextMenu_;
    QList<QTreeWidgetItem*> previousSelection_;
    std::deque<LoadTask> loadQueue_;
    bool loading_ = false;
    size_t loadTotal_ = 0;
    size_t loadDone_ = 0;
};

} // namespace Pw
} // namespace Ple
