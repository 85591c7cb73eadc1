#pragma once

#include "common/properties/paths/path_edit.h"

#include <QPointer>

namespace Ple {

class Project;

// The editor of a texture path: typed backslashes become '/', and the picker takes files inside
// the textures folder of the project only (offering to create a missing folder) and proposes
// their path relative to it. It does not open by itself. Without a project (none given, or closed
// since) the picker does nothing.
class FileEdit : public PathEdit {
    Q_OBJECT

public:
    FileEdit(QWidget* dialogParent, Project* project, QWidget* parent, const QString& value);
    ~FileEdit() override;

    // Null once the project is destroyed.
    Project* project() const { return projectAlive_ ? project_ : nullptr; }

Q_SIGNALS:
    void signalValueChanged(FileEdit* editor, const QString& value);

protected:
    void proposeValue(const QString& value) override;
    QString typedText() override;
    void browse() override;

private:
    Project* project_;
    QPointer<QObject> projectAlive_;
};

// Makes FileEdit editors for the rows of the string managers it serves, for the project of the
// object shown; no editor while it has no project.
class FileEditFactory : public PathEditFactoryBase {
    Q_OBJECT

public:
    explicit FileEditFactory(QWidget* dialogParent);
    ~FileEditFactory() override;

    // The project of editors made from now on (null allowed); open editors keep theirs. A project
    // that is destroyed leaves the factory without one.
    void setProject(Project* project);
    Project* project() const { return projectAlive_ ? project_ : nullptr; }

public Q_SLOTS:
    void slotEditorChangedValue(FileEdit* editor, const QString& value);

protected:
    PathEdit* makeEditor(const QString& value, QWidget* parent) override;
    void connectEditor(PathEdit* editor) override;

private:
    Project* project_ = nullptr;
    QPointer<QObject> projectAlive_;
};

} // namespace Ple
