/*
 * Keeps at most one child widget in a layout without margins, and follows that child's destroyed
 * signal so that a child deleted elsewhere leaves a null pointer, not a dangling one.
 */
#include "common/widgets/editor_wnd.h"

#include <QBoxLayout>

namespace Ple {

EditorWnd::EditorWnd(QWidget* parent)
    : QWidget(parent)
{
    layout_ = new QBoxLayout(QBoxLayout::TopToBottom, this);
    layout_->setContentsMargins(0, 0, 0, 0);
}

EditorWnd::~EditorWnd()
{
    // The base destructor deletes the child after this body has run, when the slot's own object is
    // half gone, so the signal is cut first.
    if (innerEditor_) {
        disconnect(innerEditor_, &QObject::destroyed, this, &EditorWnd::onInnerEditorDestroyed);
    }
}

void EditorWnd::setInnerEditor(QWidget* editor)
{
    if (innerEditor_) {
        layout_->removeWidget(innerEditor_);
        disconnect(innerEditor_, &QObject::destroyed, this, &EditorWnd::onInnerEditorDestroyed);
        innerEditor_->deleteLater();
    }
    innerEditor_ = editor;
    if (!innerEditor_) {
        return;
    }
    if (innerEditor_->parentWidget() != this) {
        innerEditor_->setParent(this);
    }
    layout_->addWidget(innerEditor_, 0);
    connect(innerEditor_, &QObject::destroyed, this, &EditorWnd::onInnerEditorDestroyed);
}

void EditorWnd::onInnerEditorDestroyed(QObject* obj)
{
    // The object is being destroyed: its address is compared, nothing on it is called.
    if (obj == innerEditor_) {
        innerEditor_ = nullptr;
    }
}

} // namespace Ple

#include "moc_editor_wnd.cpp"
