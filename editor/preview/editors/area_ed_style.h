#pragma once

// The style of the area editor's overlay.
#include "common/widgets/static_style.h"

#include <QColor>

namespace Ple::Preview {

// The colours of the area editor's overlay, set by the application style sheet.
class AreaEdStyle : public StaticStyle {
    Q_OBJECT
    Q_PROPERTY(QColor checkersColor0 READ checkersColor0 WRITE setCheckersColor0 NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor checkersColor1 READ checkersColor1 WRITE setCheckersColor1 NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor brushLineColor0 READ brushLineColor0 WRITE setBrushLineColor0 NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor brushLineColor1 READ brushLineColor1 WRITE setBrushLineColor1 NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor borderRectColor READ borderRectColor WRITE setBorderRectColor NOTIFY stylePropertyChanged)

public:
    // Green and yellow checkers, a white and black brush ring, a red frame.
    AreaEdStyle() = default;
    // The process's one style, created and polished on first use.
    static AreaEdStyle* instance();

    QColor checkersColor0() const { return checkersColor0_; }
    void setCheckersColor0(const QColor& value) { setStyleProperty(checkersColor0_, value); }
    QColor checkersColor1() const { return checkersColor1_; }
    void setCheckersColor1(const QColor& value) { setStyleProperty(checkersColor1_, value); }
    QColor brushLineColor0() const { return brushLineColor0_; }
    void setBrushLineColor0(const QColor& value) { setStyleProperty(brushLineColor0_, value); }
    QColor brushLineColor1() const { return brushLineColor1_; }
    void setBrushLineColor1(const QColor& value) { setStyleProperty(brushLineColor1_, value); }
    QColor borderRectColor() const { return borderRectColor_; }
    void setBorderRectColor(const QColor& value) { setStyleProperty(borderRectColor_, value); }

private:
    QColor checkersColor0_{0x00, 0xC0, 0x00};
    QColor checkersColor1_{0xFF, 0xFF, 0x00};
    QColor brushLineColor0_{Qt::white};
    QColor brushLineColor1_{Qt::black};
    QColor borderRectColor_{Qt::red};
};

} // namespace Ple::Preview
