#pragma once

#include "common/block_editors/block_props_editor.h"

#include "utils/curves/path.h"

#include <glm/vec2.hpp>

class QtProperty;

namespace Ple::Preview {
class PathEd;
}

namespace Ple::Be {

// What the editors of the path blocks share: while the block is edited the preview hosts a path
// editor drawn over the scene; each finished edit there is one commit of the block's "Path" row,
// and the row's refresh pushes the block's path back into the editor with its selection kept.
class PathBlockEditor : public BlockPropsEditor {
    Q_OBJECT

public:
    ~PathBlockEditor() override;

    void deinitPropertiesImpl() override;

    // Null unless editing in a program with a preview.
    Preview::PathEd* pathEditor() const { return pathEd_; }
    QtProperty* pathRow() const { return pathRow_; }

public Q_SLOTS:
    // The path editor finished an edit: the "Path" row is applied as if the user changed it.
    void onPathChanged();

protected:
    PathBlockEditor(QObject* parent, MainWnd* mainWnd);

    bool startEditImpl() override;
    void finishEditImpl() override;

    // The block's effective path; null when the block is gone.
    virtual const Path<glm::vec2>* blockPath() = 0;
    // Sets the block's path override.
    virtual void setBlockPath(const Path<glm::vec2>& path) = 0;
    // Adds the "Path" custom row on the changer.
    void addPathRow(std::unique_ptr<Plm::PropChangerBase> changer);

private:
    Preview::PathEd* pathEd_ = nullptr;
    QtProperty* pathRow_ = nullptr;
};

// The path function block's editor: "Path" and "Bezier subdiv." (1 to 2147483647).
class FuncPath final : public PathBlockEditor {
    Q_OBJECT

public:
    FuncPath(QObject* parent, MainWnd* mainWnd);

    void initPropertiesImpl(PropertyBrowser* browser) override;

protected:
    const Path<glm::vec2>* blockPath() override;
    void setBlockPath(const Path<glm::vec2>& path) override;
};

// The path terminator block's editor: "Path" and "Bezier subdiv." (1 to 1024).
class TermPath final : public PathBlockEditor {
    Q_OBJECT

public:
    TermPath(QObject* parent, MainWnd* mainWnd);

    void initPropertiesImpl(PropertyBrowser* browser) override;

protected:
    const Path<glm::vec2>* blockPath() override;
    void setBlockPath(const Path<glm::vec2>& path) override;
};

} // namespace Ple::Be
