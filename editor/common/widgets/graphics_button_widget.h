#pragma once

#include <QAbstractButton>
#include <QImage>

namespace Ple {

// A button drawn from one image strip of three equal frames: normal, hover, pressed. A button as
// Qt's are: a click, Space (Return and Enter too) while it has the focus and a screen reader's
// press all emit clicked, and the reader hears its accessible name, else its tool tip. It takes
// no focus unless its owner gives it some: rows that float such buttons give their actions keys
// of the row.
class GraphicsButtonWidget : public QAbstractButton {
    Q_OBJECT

public:
    GraphicsButtonWidget(QWidget* parent, const QImage& strip);
    ~GraphicsButtonWidget() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The frame now shown: pressed wins over hover.
    const QImage* currentImage() const;
    const QImage& normalImage() const { return normalImage_; }
    const QImage& hoverImage() const { return hoverImage_; }
    const QImage& pressedImage() const { return pressedImage_; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QImage normalImage_;
    QImage hoverImage_;
    QImage pressedImage_;
    bool hovered_ = false;
};

} // namespace Ple
