/*
 * Paints a rounded field in the colour of a message's level, with a label holding a one-line
 * summary. When a pop-up closes, the newest history entry is copied into text_ and level_, and the
 * field becomes visible. text_ keeps the full summary while the label holds only what fits, so
 * each change of width elides afresh from text_. The owner hears of changes through sizeUpdated
 * and can answer with setAvailableWidth.
 */
#include "common/notifications/notification_status_widget.h"

#include "common/notifications/notification_style.h"

#include "qt_ext/accessible_role.h"
#include "qt_ext/keys.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>

namespace Ple {

NotificationStatusWidget::NotificationStatusWidget(NotificationHistory* history, QWidget* parent)
    : QWidget(parent)
    , history_(history)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->setSpacing(0);
    label_ = new QLabel(this);
    label_->setStyleSheet(QStringLiteral("QLabel { color: #cccccc; background: transparent; }"));
    layout->addWidget(label_);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    setCursor(Qt::PointingHandCursor);
    // Tab alone gives the focus; a mouse click leaves it where it was.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(tr("Notification history"));
    // Heard as what it is: a button whose press lists the notices.
    QtExt::setAccessibleRole(*this, QAccessible::Button);
    connect(history_, &NotificationHistory::notificationAdded, this, &NotificationStatusWidget::onNotificationAdded);
    connect(history_, &NotificationHistory::historyCleared, this, &NotificationStatusWidget::onHistoryCleared);
    hide();
}

void NotificationStatusWidget::setAvailableWidth(int width)
{
    availableWidth_ = width;
    // A width of zero or less is stored but leaves the present size alone. With a preferred width
    // of 180, an offer of 120 gives 120 and an offer of 300 gives 180.
    if (availableWidth_ > 0) {
        setFixedWidth(std::min(preferredWidth(), availableWidth_));
    }
    updateElidedText();
}

int NotificationStatusWidget::preferredWidth() const
{
    const QMargins margins = layout()->contentsMargins();
    // Measured from the full summary rather than the elided label, so the field can grow again
    // when more room is offered. A text 100 pixels wide gives 100 + 8 + 8 + 4 = 120.
    return label_->fontMetrics().horizontalAdvance(text_) + margins.left() + margins.right() + 4;
}

void NotificationStatusWidget::showEntry(const NotificationHistory::Entry& entry)
{
    level_ = entry.level;
    text_ = plainSummary(entry.text);
    setAccessibleDescription(text_);
    updateElidedText();
    update();
}

void NotificationStatusWidget::onPopupClosing()
{
    // The history may have been cleared while the pop-up was still showing, and then there is no
    // entry 0 to read.
    if (history_->count() == 0) {
        return;
    }
    showEntry(history_->entry(0));
    if (isHidden()) {
        show();
    }
    Q_EMIT sizeUpdated();
}

void NotificationStatusWidget::onNotificationAdded()
{
    // A new message reaches the field only when its pop-up starts to close.
}

void NotificationStatusWidget::onHistoryCleared()
{
    // The kept summary must go along with the label's text, or the next resize would elide it back
    // into the label.
    text_.clear();
    label_->clear();
    hide();
    Q_EMIT sizeUpdated();
}

QString NotificationStatusWidget::plainSummary(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString plain = text;
    // The order of the steps matters. Breaks become line feeds before the other tags are removed,
    // and tags go before entities are decoded, so that a decoded "<" is not taken for a tag.
    // "Saved &lt;a&gt;<br>Open" becomes "Saved <a>", a line feed and "Open", of which "Saved <a>"
    // is returned.
    plain.replace(lineBreak, QStringLiteral("\n"));
    plain.remove(tag);
    plain.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    plain.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    plain.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    // Ampersands are decoded last, so that "&amp;lt;" yields the literal "&lt;" and is not decoded
    // twice.
    plain.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    // Trimming before the search keeps a leading break from producing an empty summary: "<br>Done"
    // gives "Done".
    plain = plain.trimmed();
    const qsizetype lineFeed = plain.indexOf(QLatin1Char('\n'));
    if (lineFeed >= 0) {
        plain = plain.left(lineFeed).trimmed();
    }
    return plain;
}

void NotificationStatusWidget::updateElidedText()
{
    int width = label_->width();
    // A label without a width of its own falls back to the space inside the widget's margins.
    if (width <= 0) {
        const QMargins margins = layout()->contentsMargins();
        width = this->width() - margins.left() - margins.right();
    }
    label_->setText(label_->fontMetrics().elidedText(text_, Qt::ElideRight, width));
}

void NotificationStatusWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        Q_EMIT clicked();
    }
    QWidget::mousePressEvent(event);
}

void NotificationStatusWidget::keyPressEvent(QKeyEvent* event)
{
    if (QtExt::isPressKey(*event)) {
        event->accept();
        Q_EMIT clicked();
        return;
    }
    // Other keys take the default handling, which lets them travel on to the parent.
    QWidget::keyPressEvent(event);
}

void NotificationStatusWidget::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The border depends on the focus, so gaining or losing it needs a repaint.
    update();
}

void NotificationStatusWidget::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void NotificationStatusWidget::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends the painter before the base class handles the event.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor base = notificationBaseColor(level_);
        painter.setBrush(QBrush(base, Qt::SolidPattern));
        // The focus: the border in the highlight colour, twice as wide.
        painter.setPen(hasFocus() ? QPen(palette().color(QPalette::Highlight), 2, Qt::SolidLine)
                                  : QPen(base.darker(130), 1, Qt::SolidLine));
        // One pixel less to the right and below keeps the thin outline inside the widget: a field
        // of 100 by 20 draws a rectangle of 99 by 19.
        painter.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 3, 3, Qt::AbsoluteSize);
    }
    QWidget::paintEvent(event);
}

void NotificationStatusWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // After a clear there is nothing to elide.
    if (!text_.isEmpty()) {
        updateElidedText();
    }
}

} // namespace Ple

#include "moc_notification_status_widget.cpp"
