/*
 * Provides the palette's headings and its block entries. An entry owns its block and shows a label
 * that begins as an empty placeholder and is given a picture later through setPixmap. The entry
 * only recognises the gesture: drags, insertion and moves of the focus are handed to the
 * PaletteWnd, which must therefore be non-null and alive while entries receive events.
 */
#include "common/scheme/palette/palette_entry_widgets.h"

#include "common/scheme/palette/palette_wnd.h"

#include "particle_layout_model/graph/block.h"

#include "qt_ext/accessible_role.h"
#include "qt_ext/keys.h"
#include "qt_ext/repolish.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariant>

namespace Ple::Pal {

namespace {

// The space an entry takes before its picture exists.
constexpr int PlaceholderWidth = 50;
constexpr int PlaceholderHeight = 30;

} // namespace

HeaderWidget::HeaderWidget(QWidget* parent, const QString& text, bool topHeader)
    : QFrame(parent)
    , label_(new QLabel(text, this))
{
    setAttribute(Qt::WA_MouseTracking);
    setAccessibleName(text);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label_);
    QtExt::setPropertyIfChanged(this, "topHeader", QVariant(topHeader));
}

HeaderWidget::~HeaderWidget() = default;

BlockWidget::BlockWidget(PaletteWnd* palette, std::unique_ptr<Plm::Block> block, QWidget* parent)
    : QWidget(parent)
    , palette_(palette)
    , block_(std::move(block))
    , label_(new QLabel(this))
{
    label_->setMinimumSize(PlaceholderWidth, PlaceholderHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label_);
    setCursor(Qt::OpenHandCursor);
    setFocusPolicy(Qt::ClickFocus);
    // Heard as what it is: a button whose press adds its block to the scheme.
    QtExt::setAccessibleRole(*this, QAccessible::Button);
}

BlockWidget::~BlockWidget() = default;

void BlockWidget::setPixmap(const QPixmap& pixmap)
{
    label_->setPixmap(pixmap);
    // Without this the placeholder's 50 by 30 minimum would stay in force and hold an entry with a
    // smaller picture too large.
    label_->setMinimumSize(0, 0);
    // Comes before the signal, so that slots of sizeChanged run after the layout has been told of
    // the new size hint.
    updateGeometry();
    Q_EMIT sizeChanged();
}

void BlockWidget::mousePressEvent(QMouseEvent* event)
{
    pressPosition_ = event->position().toPoint();
    pressed_ = true;
    QWidget::mousePressEvent(event);
}

void BlockWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (pressed_ && (event->position().toPoint() - pressPosition_).manhattanLength() >= QApplication::startDragDistance()) {
        // The drag may swallow the mouse release, so mouseReleaseEvent cannot be relied on to
        // clear the flag afterwards.
        pressed_ = false;
        // The drop's update pass runs inside the drag: the widget is looked at again afterwards.
        const QPointer<BlockWidget> self(this);
        palette_->startBlockDrag(palette_, *block_);
        if (!self) {
            return;
        }
    }
    QWidget::mouseMoveEvent(event);
}

void BlockWidget::mouseReleaseEvent(QMouseEvent* event)
{
    pressed_ = false;
    QWidget::mouseReleaseEvent(event);
}

void BlockWidget::keyPressEvent(QKeyEvent* event)
{
    if (QtExt::isPressKey(*event)) {
        event->accept();
        palette_->insertIntoScheme(*block_);
        return;
    }
    // Press keys are handled above, so isPressKey alone decides which modifiers they allow. Other
    // keys that fail this test go to the base class, which ignores them and so lets the parent
    // widget have them.
    if (!QtExt::withoutModifiers(*event)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Left and Up both pass -1, Right and Down both 1, so the palette is asked for a previous or
    // next entry and not for one in another row or column.
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        event->accept();
        palette_->focusNeighbour(this, -1);
        return;
    case Qt::Key_Right:
    case Qt::Key_Down:
        event->accept();
        palette_->focusNeighbour(this, 1);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void BlockWidget::focusInEvent(QFocusEvent* event)
{
    // The box is the visible sign of focus on the entry; focusOutEvent takes it off, so the two
    // have to change together.
    label_->setFrameShape(QFrame::Box);
    palette_->entryFocused(this);
    QWidget::focusInEvent(event);
}

void BlockWidget::focusOutEvent(QFocusEvent* event)
{
    label_->setFrameShape(QFrame::NoFrame);
    QWidget::focusOutEvent(event);
}

} // namespace Ple::Pal

#include "moc_palette_entry_widgets.cpp"
