/*
 * Runs the picker for paths that may be stored relative to an effect's folder. Showing the editor
 * queues slotButtonPressed, which calls browse; the subclass supplies title and filter, and the
 * chosen path goes into the field and then out through proposeValue. The factory keeps the folder
 * that its subclasses pass to new editors.
 */
#include "common/properties/paths/resource_path_edit.h"

#include "utils/io/path_helpers.h"
#include "utils/qt_ext/path_prompts.h"

#include <QDebug>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace fs = boost::filesystem;

namespace Ple {

namespace {

QString pathText(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

} // namespace

ResourcePathEdit::ResourcePathEdit(QWidget* dialogParent, QWidget* parent, fs::path resourceParentPath,
                                   const QString& value, const char* traceName)
    : PathEdit(dialogParent, parent, value)
    , resourceParentPath_(std::move(resourceParentPath))
    , traceName_(traceName)
{
}

ResourcePathEdit::~ResourcePathEdit() = default;

void ResourcePathEdit::showEvent(QShowEvent* event)
{
    PathEdit::showEvent(event);
    // The picker opens once the tree has placed the editor; an editor gone by then drops it.
    QTimer::singleShot(0, this, &ResourcePathEdit::slotButtonPressed);
}

void ResourcePathEdit::browse()
{
    // Copies: the editor may be gone before the question that needs the folder.
    const fs::path base = resourceParentPath_;
    const char* const traceName = traceName_;
    // A relative value is resolved against the folder: "img/a.png" with the base "/fx" starts the
    // picker at "/fx/img/a.png".
    const fs::path current = utils::makeAbsolutePath(fs::path(lineEdit()->text().toStdString()), base);
    if (traceName) {
        QMessageLogger().debug() << traceName << "slotButtonPressed: basePath =" << pathText(base)
                                 << "currentPath =" << pathText(current);
    }
    const QPointer<ResourcePathEdit> self(this);
    const boost::optional<fs::path> chosen = utils::askFilePath(dialogParent(), caption(), current, filter(), base);
    // The dialog runs a nested event loop that may delete the editor, so no member may be read
    // before this test.
    if (!self) {
        return;
    }
    if (!chosen) {
        if (traceName_) {
            QMessageLogger().debug() << traceName_ << "dialog cancelled";
        }
        return;
    }
    const QString text = pathText(*chosen);
    if (traceName_) {
        QMessageLogger().debug() << traceName_ << "selected:" << text;
    }
    // The field is set before the proposal because the editor may not survive it. There is no
    // comparison with the current value, so picking the same file proposes it again.
    lineEdit()->setText(text);
    if (traceName_) {
        QMessageLogger().debug() << traceName_ << "emitting signalValueChanged";
    }
    proposeValue(text);
    // self is tested before traceName_, which is a member and unreadable once the proposal has led
    // to the editor's deletion.
    if (self && traceName_) {
        QMessageLogger().debug() << traceName_ << "signalValueChanged emitted";
    }
}

ResourcePathEditFactory::ResourcePathEditFactory(QWidget* dialogParent, const char* traceName)
    : PathEditFactoryBase(dialogParent, traceName)
{
}

ResourcePathEditFactory::~ResourcePathEditFactory() = default;

void ResourcePathEditFactory::setResourceParentPath(fs::path resourceParentPath)
{
    resourceParentPath_ = std::move(resourceParentPath);
}

} // namespace Ple

#include "moc_resource_path_edit.cpp"
