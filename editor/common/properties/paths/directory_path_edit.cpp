/*
 * Specialises the resource path editor for image sequences: a picker title, a name filter built
 * from the formats Qt can read, and the typed signal and slot that carry a proposal to the
 * factory. The inherited picker or typed text ends in proposeValue, whose signal reaches
 * slotEditorChangedValue, and writeValue stores the text in the property.
 */
#include "common/properties/paths/directory_path_edit.h"

#include <QImageReader>
#include <QStringList>

namespace Ple {

DirectoryPathEdit::DirectoryPathEdit(QWidget* dialogParent, QWidget* parent, boost::filesystem::path resourceParentPath,
                                     const QString& value)
    : ResourcePathEdit(dialogParent, parent, std::move(resourceParentPath), value, nullptr)
{
}

DirectoryPathEdit::~DirectoryPathEdit() = default;

QString DirectoryPathEdit::caption() const
{
    return QStringLiteral("Select image from sequence");
}

QString DirectoryPathEdit::filter() const
{
    return sequenceFilter();
}

QString DirectoryPathEdit::sequenceFilter()
{
    QStringList patterns;
    // With png and jpg reported, the result is "Images (*.png *.jpg)"; the patterns are separated
    // by single spaces.
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
    }
    return QStringLiteral("Images (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

void DirectoryPathEdit::proposeValue(const QString& value)
{
    Q_EMIT signalValueChanged(this, value);
}

DirectoryPathEditFactory::DirectoryPathEditFactory(QWidget* dialogParent)
    : ResourcePathEditFactory(dialogParent, nullptr)
{
}

DirectoryPathEditFactory::~DirectoryPathEditFactory() = default;

void DirectoryPathEditFactory::slotEditorChangedValue(DirectoryPathEdit* editor, const QString& value)
{
    writeValue(editor, value);
}

PathEdit* DirectoryPathEditFactory::makeEditor(const QString& value, QWidget* parent)
{
    return new DirectoryPathEdit(dialogParent(), parent, resourceParentPath(), value);
}

void DirectoryPathEditFactory::connectEditor(PathEdit* editor)
{
    // The string form looks the signal up in the editor's run-time class, so a PathEdit pointer is
    // enough here.
    connect(editor, SIGNAL(signalValueChanged(DirectoryPathEdit*,QString)), this,
            SLOT(slotEditorChangedValue(DirectoryPathEdit*,QString)));
}

} // namespace Ple

#include "moc_directory_path_edit.cpp"
