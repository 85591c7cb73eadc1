/*
 * Specialises the resource path editor for video files, with its own title and filter and with
 * tracing switched on. A picked or typed path leaves through the typed signal, and the factory's
 * slot passes it to writeValue, which stores it in the property.
 */
#include "common/properties/paths/video_path_edit.h"

namespace Ple {

// The base class keeps only the pointer to the trace name, so it must outlive the editor, as a
// string literal does. The factory passes a different name, which tells picker lines from property
// writes.
VideoPathEdit::VideoPathEdit(QWidget* dialogParent, QWidget* parent, boost::filesystem::path resourceParentPath,
                             const QString& value)
    : ResourcePathEdit(dialogParent, parent, std::move(resourceParentPath), value, "[VideoPathEdit]")
{
}

VideoPathEdit::~VideoPathEdit() = default;

QString VideoPathEdit::caption() const
{
    return QStringLiteral("Select video");
}

QString VideoPathEdit::filter() const
{
    return QStringLiteral("Videos (*.mp4 *.avi *.mov *.mkv *.webm *.wmv)");
}

void VideoPathEdit::proposeValue(const QString& value)
{
    Q_EMIT signalValueChanged(this, value);
}

VideoPathEditFactory::VideoPathEditFactory(QWidget* dialogParent)
    : ResourcePathEditFactory(dialogParent, "[VideoPathEditFactory]")
{
}

VideoPathEditFactory::~VideoPathEditFactory() = default;

void VideoPathEditFactory::slotEditorChangedValue(VideoPathEdit* editor, const QString& value)
{
    writeValue(editor, value);
}

PathEdit* VideoPathEditFactory::makeEditor(const QString& value, QWidget* parent)
{
    return new VideoPathEdit(dialogParent(), parent, resourceParentPath(), value);
}

void VideoPathEditFactory::connectEditor(PathEdit* editor)
{
    connect(editor, SIGNAL(signalValueChanged(VideoPathEdit*,QString)), this,
            SLOT(slotEditorChangedValue(VideoPathEdit*,QString)));
}

} // namespace Ple

#include "moc_video_path_edit.cpp"
