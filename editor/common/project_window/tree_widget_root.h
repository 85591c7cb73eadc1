#pragma once

#include "common/project_window/tree_widget_folder_base.h"

class QLabel;

namespace Ple {

class ElidingLabel;

namespace Pw {

// The row of the project's resources folder: the project file's name over its folder, the
// project's menu and, while the settings are unsaved, their save button. It has no name editor.
class TreeWidgetRoot : public TreeWidgetFolderBase {
    Q_OBJECT

public:
    explicit TreeWidgetRoot(Tree* tree);
    ~TreeWidgetRoot() override;

    void startRename() override {}
    bool refresh() override;
    QString rowName() const override;

    QLabel* nameLabel() const { return nameLabel_; }
    ElidingLabel* pathLabel() const { return pathLabel_; }
    GraphicsButtonWidget* menuButton() const { return menuButton_; }
    GraphicsButtonWidget* saveButton() const { return saveButton_; }

public Q_SLOTS:
    // The project's menu at the pointer.
    void settingsClicked();
    // Writes the project file.
    void saveClicked();

private:
    QLabel* nameLabel_;
    ElidingLabel* pathLabel_;
    GraphicsButtonWidget* menuButton_;
    GraphicsButtonWidget* saveButton_;
};

} // namespace Pw
} // namespace Ple
