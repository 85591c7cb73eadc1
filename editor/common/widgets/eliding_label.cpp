/*
 * Keeps the whole text apart from the cut text that QLabel holds, and cuts it again when the text,
 * mode, size, font or style changes. The width hint is measured on the whole text, so cutting
 * doesn't shrink what the label asks for.
 */
#include "common/widgets/eliding_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QResizeEvent>

namespace Ple {

ElidingLabel::ElidingLabel(QWidget* parent, Qt::TextElideMode mode)
    : QLabel(parent, Qt::WindowFlags())
    , mode_(mode)
{
    // A layout disregards the width hint under this policy, so it may squeeze the label below its
    // text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

ElidingLabel::~ElidingLabel() = default;

void ElidingLabel::setText(const QString& text)
{
    if (text == fullText_ && !fullText_.isEmpty()) {
        return;
    }
    fullText_ = text;
    elide();
    updateGeometry();
}

void ElidingLabel::setElideMode(Qt::TextElideMode mode)
{
    mode_ = mode;
    elide();
}

void ElidingLabel::elide()
{
    const int width = contentsRect().width();
    const QString shown = fontMetrics().elidedText(fullText_, mode_, width);
    // The base method is named on purpose: this class's setText would store the cut text as the
    // whole one.
    QLabel::setText(shown);
    setToolTip(shown != fullText_ ? fullText_ : QString());
}

QSize ElidingLabel::minimumSizeHint() const
{
    const QSize hint = QLabel::minimumSizeHint();
    return {fontMetrics().horizontalAdvance(QStringLiteral("...")), hint.height()};
}

QSize ElidingLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    // A text of 100 with contents margins of 2 and 2 and a margin() of 3 asks for 100 + 4 + 6 =
    // 110.
    return {fontMetrics().horizontalAdvance(fullText_) + m.left() + m.right() + 2 * margin(),
            QLabel::sizeHint().height()};
}

void ElidingLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidingLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        elide();
    }
}

} // namespace Ple

#include "moc_eliding_label.cpp"
