#pragma once

#include "common/project_window/tree_widget_resource.h"

#include <memory>
#include <vector>

class QLabel;

namespace Plm {
class SystemExportCompiler;
}

namespace Ple {

class SystemEditor;

namespace Pw {

// The row of an effect file: its name (renamed in place, not on a double click), the effect it
// reflects as a second smaller line, and an error sign with a hatched red band while the file
// failed to load or its export targets report messages. Its editor shows the effect's settings.
class TreeWidgetSystem : public TreeWidgetResource {
    Q_OBJECT

public:
    using Compilers = std::vector<std::shared_ptr<Plm::SystemExportCompiler>>;

    // Width of the error band along the inside of the row's border.
    static constexpr int ErrorBandWidth = 10;

    TreeWidgetSystem(Tree* tree, Plm::ProjectResourceHandler& handler);
    ~TreeWidgetSystem() override;

    // Marks the tree as editing, then opens the name editor.
    void startRename() override;
    // The resource part, then the reflection source line, the name and the errors; true when the
    // source line was shown or hidden anew.
    bool refresh() override;
    QString rowName() const override;
    ObjectPropsEditor* propsEditor() const override;

    // Shows the load error of the file, then every message of the compilers in order.
    void setExportCompilers(const Compilers& compilers);
    // Renames the effect file; once moved, the effect becomes the active resource.
    void nameChanged(const QString& name);

    bool hasErrors() const { return hasErrors_; }
    QLabel* iconLabel() const { return iconLabel_; }
    GraphicsButtonWidget* errorSign() const { return errorSign_; }
    QLabel* sourceLabel() const { return sourceLabel_; }
    EditableLabel* nameLabel() const { return nameLabel_; }

private Q_SLOTS:
    // The "File load error" box with the error sign's messages.
    void errorSignClicked();

protected:
    void paintOverlay(QPainter& painter) override;

private:
    SystemEditor* editor_;
    QLabel* iconLabel_;
    GraphicsButtonWidget* errorSign_;
    QLabel* sourceLabel_;
    EditableLabel* nameLabel_;
    Compilers compilers_;
    bool hasErrors_ = false;
};

} // namespace Pw
} // namespace Ple
