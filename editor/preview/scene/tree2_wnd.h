#pragma once

#include "preview/window/layout2_wnd.h"

#include <boost/uuid/uuid.hpp>

#include <QPointer>
#include <QTreeWidget>

#include <memory>
#include <vector>

class QAction;
class QMimeData;

namespace Ple {
class ObjectPropsEditor;
class Project;
class Preview2SceneAccessor;
} // namespace Ple

namespace Ple::Preview {

class TreeWidgetBase;
class TreeWidgetHeader;

// The "Preview Scene" list: a header row and one row per scene object in draw order. Every edit
// goes into the scene model; the layout's next sync brings the rows in step. By keys: Tab reaches
// it, the arrows select a row as a click does, the Menu key (or Shift+F10) opens the context menu
// of the selected row, Delete deletes, Ctrl+Up and Ctrl+Down move an object in the draw order.
class Tree2Wnd : public QTreeWidget, public SceneTree {
    Q_OBJECT

public:
    // Where new pictures, videos and sequences start, in scene units, and a sequence's rate.
    static constexpr float PictureSide = 128.0f;
    static constexpr float MediaSide = 256.0f;
    static constexpr float SequenceFps = 30.0f;
    // The tree's own drag data: the dragged objects' ids.
    static constexpr const char* SceneIdsMimeType = "application/corvane.preview.ids";

    struct ObjectRow {
        boost::uuids::uuid objectId;
        QTreeWidgetItem* item;
        TreeWidgetBase* widget;
    };

    Tree2Wnd(QWidget* parent, Layout2Wnd* layout);
    ~Tree2Wnd() override;

    // The maker the program hands to the preview's layout (Layout2Wnd::SceneTreeMaker).
    static SceneTree* make(Layout2Wnd* layout);

    QWidget* widget() override { return this; }
    void setScene(Project* project, std::shared_ptr<Preview2SceneAccessor> accessor) override;
    void clearScene() override;
    void removeStaleItems() override;
    bool syncWithScene();

    Layout2Wnd* layout() const { return layout_; }
    Project* project() const { return project_; }
    QTreeWidgetItem* headerRowItem() const { return headerItem_; }
    TreeWidgetHeader* headerWidget() const { return headerWidget_; }
    const std::vector<ObjectRow>& rows() const { return rows_; }
    const ObjectRow* findRow(const boost::uuids::uuid& id) const;
    const ObjectRow* findRow(const QTreeWidgetItem* item) const;

    // Operations of the rows and the header.
    void deleteObject(const boost::uuids::uuid& id);
    void setObjectVisible(const boost::uuids::uuid& id, bool visible);
    void addPicture();
    void addVideo();
    void addSequence();
    void addCurrentParticles();
    void showAddParticlesHint();
    // Selects the row and makes its property editor the main window's current one; null (nothing
    // changed) when there is none.
    ObjectPropsEditor* activateRow(const ObjectRow& row);

    QAction* deleteAction() const { return actions_[0]; }
    // Ctrl+Up and Ctrl+Down: the selected object one place earlier or later in the draw order.
    const std::vector<QAction*>& moveActions() const { return moveActions_; }
    void moveSelected(int step);
    const std::vector<QAction*>& actionList() const { return actions_; }
    // The entries the context menu offers for the current selection.
    std::vector<QAction*> contextMenuActions() const;

public Q_SLOTS:
    void itemSelectionChangedImpl();
    void itemClickedImpl(QTreeWidgetItem* item, int column);
    void actionDelete();
    void actionMakeVisible();
    void actionMakeInvisible();
    void actionAddPicture();
    void actionAddVideo();
    void actionAddSequence();
    void actionAddParticles();
    void actionAddEditingParticles();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    Qt::DropActions supportedDropActions() const override;

private:
    Plm::Preview2::Scene* scene() const;
    TreeWidgetBase* createRowWidget(const boost::uuids::uuid& id);
    void commitSequence();
    void setSelectedVisible(bool visible);
    void showContextMenu(const QPoint& globalPos);
    // Whether the drag data may be dropped here.
    bool acceptsDrop(const QMimeData* data) const;
    // Adds a new media object first in draw order, commits, and activates its row afterwards.
    void addMediaObject(std::unique_ptr<Plm::Preview2::SceneObject> object);
    void activateAndFocus(const boost::uuids::uuid& id);

    QPointer<Layout2Wnd> layout_;
    Project* project_ = nullptr;
    std::shared_ptr<Preview2SceneAccessor> sceneAccessor_;
    QTreeWidgetItem* headerItem_ = nullptr;
    TreeWidgetHeader* headerWidget_ = nullptr;
    std::vector<ObjectRow> rows_;
    std::vector<QAction*> actions_;
    std::vector<QAction*> moveActions_;
};

} // namespace Ple::Preview
