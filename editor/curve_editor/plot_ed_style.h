/*
 * Stores the look of the curve editor as Qt properties, each with a built-in default that holds
 * until a style sheet or a caller sets another value. The setters share one template helper, which
 * stores a value and emits one common change signal only when the value differs. PlotEdWidget
 * connects that signal to its repaint, so a new value shows at the next paint without further
 * calls. The getters return copies and change nothing, so painting code can call them at will.
 */
#pragma once

#include <QColor>
#include <QWidget>

// The curve editor's colours and sizes, set by the application style sheet through qproperty-
// values. A hidden widget; one created without a parent deletes itself when the application quits.
class PlotEdStyle : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor plotFadeColor READ plotFadeColor WRITE setPlotFadeColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(float plotFadeValue READ plotFadeValue WRITE setPlotFadeValue NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor gridColorSecond READ gridColorSecond WRITE setGridColorSecond NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor gridColorMain READ gridColorMain WRITE setGridColorMain NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor gridColorText READ gridColorText WRITE setGridColorText NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor axisColor READ axisColor WRITE setAxisColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(float curveWidth READ curveWidth WRITE setCurveWidth NOTIFY stylePropertyChanged)
    Q_PROPERTY(float curveSelectedWidth READ curveSelectedWidth WRITE setCurveSelectedWidth NOTIFY stylePropertyChanged)
    Q_PROPERTY(int keySize READ keySize WRITE setKeySize NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor selectionRectBackColor READ selectionRectBackColor WRITE setSelectionRectBackColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor selectionRectFrontColor READ selectionRectFrontColor WRITE setSelectionRectFrontColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(int curveHandleSize READ curveHandleSize WRITE setCurveHandleSize NOTIFY stylePropertyChanged)
    Q_PROPERTY(float curveHandleWidth READ curveHandleWidth WRITE setCurveHandleWidth NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor curveHandleColor READ curveHandleColor WRITE setCurveHandleColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(int outboundAlpha READ outboundAlpha WRITE setOutboundAlpha NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor colorKeyCursorColor READ colorKeyCursorColor WRITE setColorKeyCursorColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor colorKeyCursorBackColor READ colorKeyCursorBackColor WRITE setColorKeyCursorBackColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(int colorKeyCursorBackAlpha READ colorKeyCursorBackAlpha WRITE setColorKeyCursorBackAlpha NOTIFY stylePropertyChanged)
    Q_PROPERTY(float colorKeyCursorBackWidth READ colorKeyCursorBackWidth WRITE setColorKeyCursorBackWidth NOTIFY stylePropertyChanged)

public:
    // The style sheet is applied inside the constructor, before a caller can connect to
    // stylePropertyChanged. A user of this class should therefore read the getters once after
    // construction and not wait for a first signal.
    explicit PlotEdStyle(QWidget* parent = nullptr);

    QColor plotFadeColor() const { return plotFadeColor_; }
    // The weight of plotFadeColor in PlotEdWidget::fadeColor: 0 leaves a curve's own colour, 1
    // replaces it by the fade colour. The value is stored as given, so keep it within 0 to 1.
    float plotFadeValue() const { return plotFadeValue_; }
    QColor gridColorSecond() const { return gridColorSecond_; }
    QColor gridColorMain() const { return gridColorMain_; }
    QColor gridColorText() const { return gridColorText_; }
    QColor axisColor() const { return axisColor_; }
    float curveWidth() const { return curveWidth_; }
    float curveSelectedWidth() const { return curveSelectedWidth_; }
    int keySize() const { return keySize_; }
    QColor selectionRectBackColor() const { return selectionRectBackColor_; }
    QColor selectionRectFrontColor() const { return selectionRectFrontColor_; }
    int curveHandleSize() const { return curveHandleSize_; }
    float curveHandleWidth() const { return curveHandleWidth_; }
    QColor curveHandleColor() const { return curveHandleColor_; }
    int outboundAlpha() const { return outboundAlpha_; }
    QColor colorKeyCursorColor() const { return colorKeyCursorColor_; }
    QColor colorKeyCursorBackColor() const { return colorKeyCursorBackColor_; }
    int colorKeyCursorBackAlpha() const { return colorKeyCursorBackAlpha_; }
    float colorKeyCursorBackWidth() const { return colorKeyCursorBackWidth_; }
    // The pen width of the selection rectangle; not a style property.
    float selectionRectLineWidth() const { return selectionRectLineWidth_; }

    // Each setter's parameter has its member's exact type, because assign deduces T from both
    // arguments and would not compile for a mix such as a float member and an int value.
    void setPlotFadeColor(const QColor& value) { assign(plotFadeColor_, value); }
    void setPlotFadeValue(float value) { assign(plotFadeValue_, value); }
    void setGridColorSecond(const QColor& value) { assign(gridColorSecond_, value); }
    void setGridColorMain(const QColor& value) { assign(gridColorMain_, value); }
    void setGridColorText(const QColor& value) { assign(gridColorText_, value); }
    void setAxisColor(const QColor& value) { assign(axisColor_, value); }
    void setCurveWidth(float value) { assign(curveWidth_, value); }
    void setCurveSelectedWidth(float value) { assign(curveSelectedWidth_, value); }
    void setKeySize(int value) { assign(keySize_, value); }
    void setSelectionRectBackColor(const QColor& value) { assign(selectionRectBackColor_, value); }
    void setSelectionRectFrontColor(const QColor& value) { assign(selectionRectFrontColor_, value); }
    void setCurveHandleSize(int value) { assign(curveHandleSize_, value); }
    void setCurveHandleWidth(float value) { assign(curveHandleWidth_, value); }
    void setCurveHandleColor(const QColor& value) { assign(curveHandleColor_, value); }
    void setOutboundAlpha(int value) { assign(outboundAlpha_, value); }
    void setColorKeyCursorColor(const QColor& value) { assign(colorKeyCursorColor_, value); }
    void setColorKeyCursorBackColor(const QColor& value) { assign(colorKeyCursorBackColor_, value); }
    void setColorKeyCursorBackAlpha(int value) { assign(colorKeyCursorBackAlpha_, value); }
    void setColorKeyCursorBackWidth(float value) { assign(colorKeyCursorBackWidth_, value); }

Q_SIGNALS:
    // Carries no value and does not tell which property changed. A style sheet that changes five
    // properties emits it five times; PlotEdWidget answers with update(), and Qt merges such
    // requests into fewer paints.
    void stylePropertyChanged();

private:
    // The comparison is exact, for floats too: setting a width of 2.0 over 2.0 emits nothing, so
    // polishing again with the same style sheet causes no repaint.
    template <typename T>
    void assign(T& member, const T& value)
    {
        if (member != value) {
            // Stored before the signal, so that a slot calling the getter reads the new value.
            member = value;
            Q_EMIT stylePropertyChanged();
        }
    }

    // These initialisers run before the constructor's body, so the polishing there overwrites the
    // defaults and not the other way round.
    QColor plotFadeColor_{128, 128, 128};
    float plotFadeValue_ = 0.5f;
    // An alpha of 192 out of 255 lets about a quarter of what lies beneath show through.
    QColor gridColorSecond_{180, 180, 180, 192};
    QColor gridColorMain_{200, 128, 128, 192};
    QColor gridColorText_{128, 128, 128, 192};
    QColor axisColor_{64, 64, 64, 255};
    float curveWidth_ = 2.0f;
    // Independent of curveWidth_: a style sheet that sets only that one to 3 or more leaves this
    // one no wider.
    float curveSelectedWidth_ = 3.0f;
    int keySize_ = 4;
    QColor selectionRectBackColor_{Qt::white};
    QColor selectionRectFrontColor_{Qt::black};
    int curveHandleSize_ = 3;
    float curveHandleWidth_ = 1.0f;
    QColor curveHandleColor_{64, 64, 64};
    int outboundAlpha_ = 32;
    QColor colorKeyCursorColor_{0, 80, 136};
    QColor colorKeyCursorBackColor_{169, 220, 255};
    // A property of its own, so a style sheet can change the opacity without restating the colour
    // above, whose default is fully opaque.
    int colorKeyCursorBackAlpha_ = 128;
    float colorKeyCursorBackWidth_ = 10.0f;
    // Without a setter or a property it keeps this value for the object's life and never causes a
    // change signal.
    float selectionRectLineWidth_ = 0.5f;
};
