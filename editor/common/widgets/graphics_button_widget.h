#pragma once

#include <QImage>
#include <QWidget>

namespace Ple {

// A button drawn from one image strip of three equal frames: normal, hover, pressed.
class GraphicsButtonWidget : public QWidget {
    Q_OBJECT

public:
    GraphicsButtonWidget(QWidget* parent, const QImage& strip);
    ~GraphicsButtonWidget() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The frame now shown: pressed wins over hover.
    const QImage* currentImage() const { return currentImage_; }
    const QImage& normalImage() const { return normalImage_; }
    const QImage& hoverImage() const { return hoverImage_; }
    const QImage& pressedImage() const { return pressedImage_; }

    void updateCurrentImage();

Q_SIGNALS:
    // A press on the button was released over it.
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QImage normalImage_;
    QImage hoverImage_;
    QImage pressedImage_;
    const QImage* currentImage_ = nullptr;
    bool hovered_ = false;
    bool pressed_ = false;
};

} // namespace Ple
