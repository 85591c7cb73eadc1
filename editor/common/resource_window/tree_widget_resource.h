#pragma once

#include "common/widgets/tree_item_widget.h"

#include <memory>
#include <vector>

namespace Plm {
class SystemExportCompiler;
}

namespace Ple {

class MainWnd;
class ObjectPropsEditor;
class SystemResourceAccessor;

namespace Sw {

class Tree;

// The base of the effect tree's rows: it knows its entry of the effect only through its accessor,
// covers a reflected entry with a grey dot pattern and shows the row's state to the style sheet
// ("activated" for the effect's selected emitter, "editing" while its editor is in the panel).
class TreeWidgetResource : public TreeItemWidget {
    Q_OBJECT

public:
    using ExportCompilers = std::vector<std::shared_ptr<Plm::SystemExportCompiler>>;

    TreeWidgetResource(QWidget* parent, Tree* tree, std::shared_ptr<SystemResourceAccessor> accessor);
    ~TreeWidgetResource() override;

    // The editor that the properties panel shows for the row.
    virtual ObjectPropsEditor* propsEditor() const = 0;
    // Follows the model; true when the row's height may have changed.
    virtual bool refresh();
    // Opens the row's name editor.
    virtual void startRename() = 0;
    // The row shows what the effect's export results report about its entry.
    virtual void setExportCompilers(const ExportCompilers& compilers);

    Tree* tree() const { return tree_; }
    MainWnd* mainWnd() const { return mainWnd_; }
    const std::shared_ptr<SystemResourceAccessor>& accessor() const { return accessor_; }
    bool isReflected() const { return reflected_; }

protected:
    virtual void paintOverlay(QPainter& painter);
    void paintDecoration(QPainter& painter) final { paintOverlay(painter); }

private:
    Tree* tree_;
    MainWnd* mainWnd_;
    std::shared_ptr<SystemResourceAccessor> accessor_;
    bool reflected_ = false;
};

} // namespace Sw
} // namespace Ple
