#pragma once

#include <QLabel>

namespace Ple {

// A one-line label that elides its text to the width it gets (in the middle by default) and then
// shows the whole text as its tool tip. It asks only for a little width, so a long text never
// widens its window.
class ElidingLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidingLabel(QWidget* parent, Qt::TextElideMode mode = Qt::ElideMiddle);
    ~ElidingLabel() override;

    void setText(const QString& text);
    // The whole text; text() is what is shown.
    const QString& fullText() const { return fullText_; }
    void setElideMode(Qt::TextElideMode mode);
    Qt::TextElideMode elideMode() const { return mode_; }
    bool isElided() const { return text() != fullText_; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString fullText_;
    Qt::TextElideMode mode_;
};

} // namespace Ple
