/*
 * Builds and updates the row of a resource file that has just an icon and an editable name. The
 * constructor fills the name from the handler it is given, while refresh() looks the handler up
 * again by the row's path. An edit of the label arrives in nameChanged(), which leaves the checks
 * and the move to renameFile() of the base. The two subclasses differ in the icon path they pass.
 */
#include "common/project_window/tree_widget_plain_resource.h"

#include "common/widgets/editable_label.h"
#include "common/widgets/pixmap_cache.h"

#include "particle_layout_model/project/project_resource_handler.h"

#include <QBoxLayout>
#include <QLabel>

namespace Ple::Pw {

TreeWidgetPlainResource::TreeWidgetPlainResource(Tree* tree, const Plm::ProjectResourceHandler& handler,
                                                 const char* icon)
    : TreeWidgetResource(tree, handler)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    iconLabel_ = new QLabel(this);
    iconLabel_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    iconLabel_->setPixmap(PixmapCache::instance().get(icon));
    layout->addWidget(iconLabel_, 0, Qt::AlignVCenter);
    nameLabel_ = makeNameLabel("ResourceFilename", false);
    layout->addWidget(nameLabel_);
    // The name editor renames the file, as an effect's does.
    connect(nameLabel_, &EditableLabel::textEdited, this, &TreeWidgetPlainResource::nameChanged);
    nameLabel_->setText(QString::fromStdString(handler.fileName()));
}

TreeWidgetPlainResource::~TreeWidgetPlainResource() = default;

void TreeWidgetPlainResource::startRename()
{
    nameLabel_->startEditing();
}

QString TreeWidgetPlainResource::rowName() const
{
    return nameLabel_->text();
}

bool TreeWidgetPlainResource::refresh()
{
    // The base refresh() is not called, so this leaves the buttons and the style properties alone.
    // Without a handler the last known name stays.
    if (const std::shared_ptr<Plm::ProjectResourceHandler> handler = resourceHandler()) {
        nameLabel_->setText(QString::fromStdString(handler->fileName()));
    }
    return false;
}

void TreeWidgetPlainResource::nameChanged(const QString& name)
{
    // The empty callback means that nobody is told the new path; renameFile() tests it before the
    // call.
    renameFile(nameLabel_, name, {});
}

TreeWidgetEmitter::TreeWidgetEmitter(Tree* tree, const Plm::ProjectResourceHandler& handler)
    : TreeWidgetPlainResource(tree, handler, ":/editor/images/proj_wnd_icon_emitter.png")
{
}

TreeWidgetBlock::TreeWidgetBlock(Tree* tree, const Plm::ProjectResourceHandler& handler)
    : TreeWidgetPlainResource(tree, handler, ":/editor/images/proj_wnd_icon_block.png")
{
}

} // namespace Ple::Pw

#include "moc_tree_widget_plain_resource.cpp"
