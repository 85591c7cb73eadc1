#pragma once

#include <QColor>
#include <QWidget>

namespace Ple {

// A progress line a few pixels high over a faint background.
class ThinProgressBar : public QWidget {
    Q_OBJECT

public:
    explicit ThinProgressBar(QWidget* parent);
    ~ThinProgressBar() override;

    // Clamped to [0, 1]; NaN gives 0.
    void setProgress(float progress);
    float progress() const { return progress_; }
    void setThickness(int thickness);
    int thickness() const { return thickness_; }
    void setColor(const QColor& color);
    QColor color() const { return color_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    float progress_ = 0.0f;
    int thickness_ = 4;
    QColor color_;
};

} // namespace Ple
