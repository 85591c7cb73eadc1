#pragma once

#include "common/properties/paths/resource_path_edit.h"

namespace Ple {

// The editor of an image sequence's path, given by any one image of the sequence (a folder may be
// typed), relative to the effect's folder when the user asks.
class DirectoryPathEdit : public ResourcePathEdit {
    Q_OBJECT

public:
    DirectoryPathEdit(QWidget* dialogParent, QWidget* parent, boost::filesystem::path resourceParentPath, const QString& value);
    ~DirectoryPathEdit() override;

    // "Images (...)" over every image format that can be read now, in the order reported.
    static QString sequenceFilter();

Q_SIGNALS:
    void signalValueChanged(DirectoryPathEdit* editor, const QString& value);

protected:
    QString caption() const override;
    QString filter() const override;
    void proposeValue(const QString& value) override;
};

// Makes DirectoryPathEdit editors for the rows of the string managers it serves.
class DirectoryPathEditFactory : public ResourcePathEditFactory {
    Q_OBJECT

public:
    explicit DirectoryPathEditFactory(QWidget* dialogParent);
    ~DirectoryPathEditFactory() override;

public Q_SLOTS:
    void slotEditorChangedValue(DirectoryPathEdit* editor, const QString& value);

protected:
    PathEdit* makeEditor(const QString& value, QWidget* parent) override;
    void connectEditor(PathEdit* editor) override;
};

} // namespace Ple
