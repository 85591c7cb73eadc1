#pragma once

#include "common/properties/paths/resource_path_edit.h"

namespace Ple {

// The editor of an image path (PNG or JPEG), relative to the effect's folder when the user asks.
class ImagePathEdit : public ResourcePathEdit {
    Q_OBJECT

public:
    ImagePathEdit(QWidget* dialogParent, QWidget* parent, boost::filesystem::path resourceParentPath, const QString& value);
    ~ImagePathEdit() override;

Q_SIGNALS:
    void signalValueChanged(ImagePathEdit* editor, const QString& value);

protected:
    QString caption() const override;
    QString filter() const override;
    void proposeValue(const QString& value) override;
};

// Makes ImagePathEdit editors for the rows of the string managers it serves.
class ImagePathEditFactory : public ResourcePathEditFactory {
    Q_OBJECT

public:
    explicit ImagePathEditFactory(QWidget* dialogParent);
    ~ImagePathEditFactory() override;

public Q_SLOTS:
    void slotEditorChangedValue(ImagePathEdit* editor, const QString& value);

protected:
    PathEdit* makeEditor(const QString& value, QWidget* parent) override;
    void connectEditor(PathEdit* editor) override;
};

} // namespace Ple
