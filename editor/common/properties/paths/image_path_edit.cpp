/*
 * Specialises the resource path editor for PNG and JPG images by supplying the picker's title and
 * filter. The base class runs the picker and calls proposeValue; the typed signal then reaches the
 * factory's slot, and writeValue puts the text into the property.
 */
#include "common/properties/paths/image_path_edit.h"

namespace Ple {

ImagePathEdit::ImagePathEdit(QWidget* dialogParent, QWidget* parent, boost::filesystem::path resourceParentPath,
                             const QString& value)
    : ResourcePathEdit(dialogParent, parent, std::move(resourceParentPath), value, nullptr)
{
}

ImagePathEdit::~ImagePathEdit() = default;

QString ImagePathEdit::caption() const
{
    return QStringLiteral("Select image");
}

QString ImagePathEdit::filter() const
{
    return QStringLiteral("Images (*.png *.jpg)");
}

void ImagePathEdit::proposeValue(const QString& value)
{
    // The editor sends itself along because the factory finds the property to write by the
    // editor's address.
    Q_EMIT signalValueChanged(this, value);
}

ImagePathEditFactory::ImagePathEditFactory(QWidget* dialogParent)
    : ResourcePathEditFactory(dialogParent, nullptr)
{
}

ImagePathEditFactory::~ImagePathEditFactory() = default;

void ImagePathEditFactory::slotEditorChangedValue(ImagePathEdit* editor, const QString& value)
{
    writeValue(editor, value);
}

PathEdit* ImagePathEditFactory::makeEditor(const QString& value, QWidget* parent)
{
    // The editor gets its own copy of the folder, so changing the factory's folder later does not
    // affect it.
    return new ImagePathEdit(dialogParent(), parent, resourceParentPath(), value);
}

void ImagePathEditFactory::connectEditor(PathEdit* editor)
{
    connect(editor, SIGNAL(signalValueChanged(ImagePathEdit*,QString)), this,
            SLOT(slotEditorChangedValue(ImagePathEdit*,QString)));
}

} // namespace Ple

#include "moc_image_path_edit.cpp"
