/*
 * Gives the rows of the project tree what they share: the way to the project and its model through
 * the tree, the handling of an open name editor, and the making of labels and buttons. A label
 * made here reports when its editor opens and closes; in between, the row holds a suspension of
 * the project's automatic refresh and may mark the tree as editing. Both are given back when the
 * editor closes or the row is destroyed, whichever comes first.
 */
#include "common/project_window/tree_widget_base.h"

#include "common/documents/project.h"
#include "common/project_window/project_wnd.h"
#include "common/project_window/tree.h"
#include "common/widgets/editable_label.h"
#include "common/widgets/graphics_button_widget.h"
#include "common/widgets/pixmap_cache.h"

#include "utils/qt_ext/notice.h"

#include <QImage>
#include <QPointer>
#include <QTimer>

#include <map>
#include <string>

namespace fs = boost::filesystem;

namespace Ple::Pw {

TreeWidgetBase::TreeWidgetBase(Tree* tree)
    : TreeItemWidget(tree->rowHolder())
    , tree_(tree)
    , mainWnd_(tree->projectWnd() ? tree->projectWnd()->parentWindow() : nullptr)
{
}

TreeWidgetBase::~TreeWidgetBase()
{
    if (watchedLabel_) {
        // The label's editor closes after this row is gone: nothing of it may reach the row.
        QObject::disconnect(watchedLabel_, nullptr, this, nullptr);
    }
    // The suspension alone does not tell: a project without a refresh handler gives none, yet the
    // tree may carry the editing mark.
    if (nameEditSuspension_ || (watchedLabel_ && watchedLabel_->isEditing())) {
        onNameEditingFinished();
    }
}

Plm::Project* TreeWidgetBase::projectModel() const
{
    return tree_->projectModel();
}

Project* TreeWidgetBase::project() const
{
    return tree_->project();
}

ProjectWnd* TreeWidgetBase::projectWnd() const
{
    return tree_->projectWnd();
}

void TreeWidgetBase::paintOverlay(QPainter&)
{
}

void TreeWidgetBase::watchNameEditing(EditableLabel* label, bool marksTreeEditing)
{
    watchedLabel_ = label;
    marksTreeEditing_ = marksTreeEditing;
    connect(label, &EditableLabel::editingStarted, this, &TreeWidgetBase::onNameEditingStarted);
    connect(label, &EditableLabel::editingFinished, this, &TreeWidgetBase::onNameEditingFinished);
}

void TreeWidgetBase::onNameEditingStarted()
{
    Project* owner = project();
    // Only one suspension is held at a time, even if the start is reported twice.
    if (!nameEditSuspension_ && owner && owner->autoRefreshHandler()) {
        nameEditSuspension_.emplace(owner->autoRefreshHandler()->scopedSuspension());
    }
    if (marksTreeEditing_) {
        tree_->setEditing(true);
    }
}

void TreeWidgetBase::onNameEditingFinished()
{
    nameEditSuspension_.reset();
    if (marksTreeEditing_) {
        clearTreeEditingLater(tree_);
    }
}

void TreeWidgetBase::clearTreeEditingLater(Tree* tree)
{
    if (!tree) {
        return;
    }
    // The timer belongs to the tree and not to the row, so the mark is still cleared when the
    // row's destructor asked for it.
    QTimer::singleShot(0, tree, [tree = QPointer<Tree>(tree)] {
        if (tree) {
            tree->setEditing(false);
        }
    });
}

bool TreeWidgetBase::askToReplace(const QString& title, const QString& text) const
{
    // Any answer other than Yes counts as a refusal.
    return QtExt::ask(mainWnd_, {.title = title, .text = text, .choices = {QtExt::Answer::Yes, QtExt::Answer::No}})
           == QtExt::Answer::Yes;
}

GraphicsButtonWidget* TreeWidgetBase::addPanelButton(const char* image, const QString& toolTip, const char* name,
                                                     bool hoverOnly)
{
    auto* button = new GraphicsButtonWidget(this, buttonImage(image));
    button->setToolTip(toolTip);
    button->setObjectName(name);
    addButton(button, hoverOnly, true);
    return button;
}

EditableLabel* TreeWidgetBase::makeNameLabel(const char* name, bool marksTreeEditing)
{
    auto* label = new EditableLabel(this);
    label->setObjectName(name);
    label->setEditable(false);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    watchNameEditing(label, marksTreeEditing);
    return label;
}

QImage TreeWidgetBase::buttonImage(const char* resource)
{
    // Converted once: every row shares the images.
    static std::map<std::string, QImage> images;
    // The lookup adds an empty image for a new name, which the next step fills. An image that
    // could not be loaded stays null and is tried again at the next call.
    QImage& image = images[resource];
    if (image.isNull()) {
        image = PixmapCache::instance().get(resource).toImage();
    }
    return image;
}

} // namespace Ple::Pw

#include "moc_tree_widget_base.cpp"
