#pragma once

#include "common/documents/auto_refresh_handler.h"
#include "common/widgets/tree_item_widget.h"

#include <boost/filesystem/path.hpp>

#include <QPointer>

#include <optional>

class QImage;

namespace Plm {
class Project;
}

namespace Ple {

class EditableLabel;
class GraphicsButtonWidget;
class Project;
class ProjectWnd;

namespace Pw {

class Tree;

// The base of the project tree's rows. A row knows its model object by path only and looks it up
// through the tree at every use; it shows its state to the style sheet as dynamic properties.
class TreeWidgetBase : public TreeItemWidget {
    Q_OBJECT

public:
    // A hidden child of the tree until the tree places it in its item.
    explicit TreeWidgetBase(Tree* tree);
    // A name editor still open gives back the disk watch and, for a row that marks the tree as
    // editing, clears that mark a turn later.
    ~TreeWidgetBase() override;

    // Opens the row's name editor; the root row has none.
    virtual void startRename() = 0;
    // Brings the row's display in line with the model; true when the row's layout changed (a line
    // was shown or hidden).
    virtual bool refresh() = 0;

    Tree* tree() const { return tree_; }
    // The project window's parent window: the parent of the row's message boxes and editors.
    QWidget* mainWnd() const { return mainWnd_; }
    Plm::Project* projectModel() const;
    Project* project() const;
    ProjectWnd* projectWnd() const;

protected:
    // The row's own decorations, painted under its child widgets.
    virtual void paintOverlay(QPainter& painter);
    void paintDecoration(QPainter& painter) final { paintOverlay(painter); }

    // While the label's editor is open the project's disk watch is suspended and, with
    // marksTreeEditing, the tree is marked as editing (cleared a turn after the editor closes).
    void watchNameEditing(EditableLabel* label, bool marksTreeEditing);
    // Clears the tree's editing mark on the next turn of the event loop (nothing once it is gone).
    static void clearTreeEditingLater(Tree* tree);
    // Asks whether to replace what stands at the destination; the answer is Yes.
    bool askToReplace(const QString& title, const QString& text) const;
    // A button of the row's panel drawn from an image strip of ":/editor/images/", always shown
    // or only under the pointer.
    GraphicsButtonWidget* addPanelButton(const char* image, const QString& toolTip, const char* name, bool hoverOnly);
    // The row's name label, renamed in place only when asked to (not on a double click); its
    // editor suspends the disk watch (see watchNameEditing).
    EditableLabel* makeNameLabel(const char* name, bool marksTreeEditing);
    // The image strip of a button, converted once for every row.
    static QImage buttonImage(const char* resource);

private:
    void onNameEditingStarted();
    void onNameEditingFinished();

    Tree* tree_;
    QWidget* mainWnd_;
    QPointer<EditableLabel> watchedLabel_;
    bool marksTreeEditing_ = false;
    std::optional<AutoRefreshHandler::Suspension> nameEditSuspension_;
};

} // namespace Pw
} // namespace Ple
