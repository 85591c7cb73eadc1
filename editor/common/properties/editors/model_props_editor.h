#pragma once

#include "common/properties/object_props_editor.h"

namespace Ple {

// The base of the editors of an effect's or an emitter's own settings: they belong to a project,
// show no shared rows, and every edit goes through the main window's commit and update pass.
class ModelPropsEditor : public ObjectPropsEditor {
    Q_OBJECT

public:
    ModelPropsEditor(QObject* parent, MainWnd* mainWnd, Project* project);
    ~ModelPropsEditor() override;

    Project* project() const override { return ownerProject_; }
    bool isReflection() const override { return false; }
    // Commits the current resource, then updates every window.
    void propsEdited() override;

protected:
    // Puts the editor into the main window's panel, when there is one.
    void showInPanel();

private:
    Project* ownerProject_;
};

} // namespace Ple
