#pragma once

#include "common/project_window/tree_widget_base.h"

#include <boost/filesystem/path.hpp>
#include <boost/optional/optional.hpp>

#include <functional>
#include <memory>

namespace Plm {
class ProjectResourceHandler;
}

namespace Ple {

class GraphicsButtonWidget;
class ObjectPropsEditor;

namespace Pw {

// What the rows of resource files share: the file's path and the "Export" and "Save file"
// buttons, each shown while it has something to do.
class TreeWidgetResource : public TreeWidgetBase {
    Q_OBJECT

public:
    TreeWidgetResource(Tree* tree, const Plm::ProjectResourceHandler& handler);
    ~TreeWidgetResource() override;

    // The buttons and the "loaded", "activated" and "editing" properties follow the resource.
    bool refresh() override;
    // The editor the properties panel shows for the resource; null when there is none.
    virtual ObjectPropsEditor* propsEditor() const = 0;

    const boost::filesystem::path& resourcePath() const { return resourcePath_; }
    // The row's handler, found by its path; null once the model has it no more.
    std::shared_ptr<Plm::ProjectResourceHandler> resourceHandler() const;
    GraphicsButtonWidget* exportButton() const { return exportButton_; }
    GraphicsButtonWidget* saveButton() const { return saveButton_; }

public Q_SLOTS:
    void onExportClicked();
    void onSaveClicked();

protected:
    // Gets the file's new path once a rename has completed, none when the file was not moved; it
    // must not hold the row, which the tree may have replaced meanwhile.
    using Renamed = std::function<void(const boost::optional<boost::filesystem::path>& newPath)>;
    // Renames the resource file; asks first when another file has that name, and on No puts the
    // old name back and opens the editor again. A name that is no plain file name puts the old
    // name back.
    void renameFile(EditableLabel* label, const QString& name, Renamed renamed);

private:
    boost::filesystem::path resourcePath_;
    GraphicsButtonWidget* exportButton_;
    GraphicsButtonWidget* saveButton_;
};

} // namespace Pw
} // namespace Ple
