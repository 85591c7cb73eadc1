/*
 * Cuts the strip into three frames once, then paints the one that the down state and the hover
 * flag select. Enter and leave events set the flag and ask for a repaint; QAbstractButton keeps
 * the down state and emits the clicks. Tool tip changes are caught in event() to keep the button's
 * text in step.
 */
#include "common/widgets/graphics_button_widget.h"

#include "utils/qt_ext/keys.h"
#include "utils/qt_ext/mnemonic.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTextDocument>
#include <QTextDocumentFragment>

namespace Ple {

GraphicsButtonWidget::GraphicsButtonWidget(QWidget* parent, const QImage& strip)
    : QAbstractButton(parent)
{
    // Integer division: a strip 50 wide gives frames of 16, and its last 2 columns are not used.
    const int frameWidth = strip.width() / 3;
    normalImage_ = strip.copy(0, 0, frameWidth, strip.height());
    hoverImage_ = strip.copy(frameWidth, 0, frameWidth, strip.height());
    pressedImage_ = strip.copy(2 * frameWidth, 0, frameWidth, strip.height());
    setFocusPolicy(Qt::NoFocus);
    // Gives the button its frame's size even when no layout places it.
    resize(frameWidth, strip.height());
}

GraphicsButtonWidget::~GraphicsButtonWidget() = default;

QSize GraphicsButtonWidget::sizeHint() const
{
    return normalImage_.size();
}

QSize GraphicsButtonWidget::minimumSizeHint() const
{
    return sizeHint();
}

const QImage* GraphicsButtonWidget::currentImage() const
{
    return isDown() ? &pressedImage_ : hovered_ ? &hoverImage_ : &normalImage_;
}

bool GraphicsButtonWidget::event(QEvent* event)
{
    // The picture is all it draws: its text, which a screen reader hears as its name unless it has
    // an accessible name, is its tool tip's, never a mnemonic.
    if (event->type() == QEvent::ToolTipChange) {
        // Markup would be read out as tags, so a rich tool tip is reduced to its plain text first.
        const QString plain = Qt::mightBeRichText(toolTip()) ? QTextDocumentFragment::fromHtml(toolTip()).toPlainText()
                                                             : toolTip();
        setText(QtExt::markingNothing(plain));
    }
    return QAbstractButton::event(event);
}

void GraphicsButtonWidget::keyPressEvent(QKeyEvent* event)
{
    // A key that the helper doesn't take goes on to the base class, which handles Space.
    if (!QtExt::pressOnReturn(*this, *event)) {
        QAbstractButton::keyPressEvent(event);
    }
}

void GraphicsButtonWidget::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    hovered_ = true;
    update();
}

void GraphicsButtonWidget::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    hovered_ = false;
    update();
}

void GraphicsButtonWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, *currentImage());
}

} // namespace Ple

#include "moc_graphics_button_widget.cpp"
