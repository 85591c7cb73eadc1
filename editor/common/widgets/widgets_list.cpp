/*
 * Flows widgets into rows by their size hints and fits the list's height to the result. Changes to
 * the widget vector go through updateLayout, which resizes the list and signals its owner only
 * when the content height changed; a resize from outside lays out again for the new width. The
 * list holds plain pointers, so a widget must be removed before it is deleted.
 */
#include "common/widgets/widgets_list.h"

#include "qt_ext/repolish.h"

#include <QLayout>
#include <QVariant>

#include <algorithm>
#include <utility>

namespace Ple {

WidgetsList::WidgetsList(QWidget* parent, std::optional<Comparator> comparator)
    : QFrame(parent, Qt::WindowFlags())
    , comparator_(std::move(comparator))
{
}

WidgetsList::~WidgetsList() = default;

void WidgetsList::addWidget(QWidget* widget)
{
    widgets_.push_back(widget);
    updateLayout();
}

void WidgetsList::removeWidget(QWidget* widget)
{
    // Only the first match goes, so a widget added twice stays in the list once.
    const auto it = std::find(widgets_.begin(), widgets_.end(), widget);
    if (it == widgets_.end()) {
        return;
    }
    widgets_.erase(it);
    updateLayout();
}

void WidgetsList::setWidgets(std::vector<QWidget*> widgets)
{
    widgets_ = std::move(widgets);
    updateLayout();
}

void WidgetsList::sort()
{
    // The inner check matters because calling an empty std::function throws.
    if (!comparator_ || !*comparator_) {
        return;
    }
    std::stable_sort(widgets_.begin(), widgets_.end(), *comparator_);
    updateLayout();
}

void WidgetsList::applyContentSize(const QSize& size)
{
    // Stored before resize, because the resize event it causes compares its layout with
    // contentSize_ and stops when they agree.
    contentSize_ = size;
    resize(contentSize_);
    setMinimumHeight(contentSize_.height());
    Q_EMIT heightHintChanged();
}

void WidgetsList::updateLayout()
{
    const QSize size = layoutWidgets();
    const int oldHeight = contentSize_.height();
    contentSize_ = size;
    if (size.height() != oldHeight) {
        applyContentSize(size);
    }
}

QSize WidgetsList::layoutWidgets()
{
    const int listWidth = width();
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    QSize result(0, 0);
    for (size_t i = 0; i < widgets_.size(); ++i) {
        QWidget* widget = widgets_[i];
        const QSize hint = widget->sizeHint();
        widget->resize(hint);
        widget->move(x, y);
        x += hint.width();
        rowHeight = std::max(rowHeight, hint.height());
        result = QSize(std::max(result.width(), x), std::max(result.height(), y + rowHeight));
        // The next widget wraps if it would pass the right edge. In a list 100 wide, hints 40x10,
        // 50x20 and 30x10 put the third at (0, 20), as 90 + 30 > 100, and the result is 90x30.
        if (i + 1 < widgets_.size() && x + widgets_[i + 1]->sizeHint().width() > listWidth) {
            y += rowHeight;
            x = 0;
            rowHeight = 0;
        }
    }
    return result;
}

void WidgetsList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize size = layoutWidgets();
    if (size != contentSize_) {
        applyContentSize(size);
    }
}

void deleteChildWidgets(QWidget* widget)
{
    while (QWidget* child = widget->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        child->hide();
        // Unparenting ends the loop: deleteLater alone would leave the child for findChild to
        // return again.
        child->setParent(nullptr);
        child->deleteLater();
    }
    delete widget->layout();
}

void setEditingProperty(QWidget* object, bool editing)
{
    QtExt::setPropertyIfChanged(object, "editing", QVariant(editing));
}

} // namespace Ple

#include "moc_widgets_list.cpp"
