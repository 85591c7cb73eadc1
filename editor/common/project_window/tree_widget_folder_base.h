#pragma once

#include "common/project_window/tree_widget_base.h"

#include <boost/filesystem/path.hpp>

class QAction;

namespace Plm {
class ProjectFolder;
}

namespace Ple {

class GraphicsButtonWidget;

namespace Pw {

// What the rows of folders share: the folder's path and the Create button (shown under the
// pointer) with its menu, "Create folder" and "Create effect".
class TreeWidgetFolderBase : public TreeWidgetBase {
    Q_OBJECT

public:
    // The name a new effect gets (made unique in its folder).
    static constexpr const char* NewSystemName = "New System";

    TreeWidgetFolderBase(Tree* tree, const Plm::ProjectFolder& folder);
    ~TreeWidgetFolderBase() override;

    bool refresh() override { return false; }

    const boost::filesystem::path& folderPath() const { return folderPath_; }
    // The row's folder, found by its path; null once the model has it no more.
    Plm::ProjectFolder* folder() const;
    GraphicsButtonWidget* createButton() const { return createButton_; }
    QAction* createFolderAction() const { return createFolderAction_; }
    QAction* createSystemAction() const { return createSystemAction_; }

public Q_SLOTS:
    // The Create menu under the Create button.
    void createClicked();
    // A new folder here, in view with its name editor open.
    void createFolderClicked();
    // A new effect here, made active, in view and with its name editor open.
    void createSystemClicked();

private:
    boost::filesystem::path folderPath_;
    GraphicsButtonWidget* createButton_;
    QAction* createFolderAction_;
    QAction* createSystemAction_;
};

} // namespace Pw
} // namespace Ple
