#pragma once

#include "common/properties/paths/resource_path_edit.h"

namespace Ple {

// The editor of a video path, relative to the effect's folder when the user asks. The editor and
// its factory write their steps to Qt's debug output.
class VideoPathEdit : public ResourcePathEdit {
    Q_OBJECT

public:
    VideoPathEdit(QWidget* dialogParent, QWidget* parent, boost::filesystem::path resourceParentPath, const QString& value);
    ~VideoPathEdit() override;

Q_SIGNALS:
    void signalValueChanged(VideoPathEdit* editor, const QString& value);

protected:
    QString caption() const override;
    QString filter() const override;
    void proposeValue(const QString& value) override;
};

// Makes VideoPathEdit editors for the rows of the string managers it serves.
class VideoPathEditFactory : public ResourcePathEditFactory {
    Q_OBJECT

public:
    explicit VideoPathEditFactory(QWidget* dialogParent);
    ~VideoPathEditFactory() override;

public Q_SLOTS:
    void slotEditorChangedValue(VideoPathEdit* editor, const QString& value);

protected:
    PathEdit* makeEditor(const QString& value, QWidget* parent) override;
    void connectEditor(PathEdit* editor) override;
};

} // namespace Ple
