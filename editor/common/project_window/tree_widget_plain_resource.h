#pragma once

#include "common/project_window/tree_widget_resource.h"

class QLabel;

namespace Ple {
namespace Pw {

// The row of a stand-alone emitter or block file: an icon and the file's name. Its buttons stay
// shown and it publishes no state; the name is renamed in place (not on a double click).
class TreeWidgetPlainResource : public TreeWidgetResource {
    Q_OBJECT

public:
    TreeWidgetPlainResource(Tree* tree, const Plm::ProjectResourceHandler& handler, const char* icon);
    ~TreeWidgetPlainResource() override;

    void startRename() override;
    // The name only.
    bool refresh() override;
    QString rowName() const override;
    ObjectPropsEditor* propsEditor() const override { return nullptr; }

    // Renames the file, asking first when another file has that name.
    void nameChanged(const QString& name);

    QLabel* iconLabel() const { return iconLabel_; }
    EditableLabel* nameLabel() const { return nameLabel_; }

private:
    QLabel* iconLabel_;
    EditableLabel* nameLabel_;
};

class TreeWidgetEmitter : public TreeWidgetPlainResource {
    Q_OBJECT

public:
    TreeWidgetEmitter(Tree* tree, const Plm::ProjectResourceHandler& handler);
};

class TreeWidgetBlock : public TreeWidgetPlainResource {
    Q_OBJECT

public:
    TreeWidgetBlock(Tree* tree, const Plm::ProjectResourceHandler& handler);
};

} // namespace Pw
} // namespace Ple
