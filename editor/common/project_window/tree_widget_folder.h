#pragma once

#include "common/project_window/tree_widget_folder_base.h"

namespace Ple {

class EditableLabel;

namespace Pw {

// The row of a folder below the root: its name, renamed in place (not on a double click).
class TreeWidgetFolder : public TreeWidgetFolderBase {
    Q_OBJECT

public:
    TreeWidgetFolder(Tree* tree, const Plm::ProjectFolder& folder);
    ~TreeWidgetFolder() override;

    void startRename() override;
    bool refresh() override;
    QString rowName() const override;

    EditableLabel* nameLabel() const { return nameLabel_; }
    // Renames the folder; asks first when another folder or file has that name, and on No puts
    // the old name back and opens the editor again.
    void nameChanged(const QString& name);

private:
    EditableLabel* nameLabel_;
};

} // namespace Pw
} // namespace Ple
