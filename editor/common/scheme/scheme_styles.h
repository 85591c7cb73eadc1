/*
 * Carries look settings from the application style sheet to the code that draws. Each property
 * pairs a getter that returns the stored field with a setter that hands the field and the new
 * value to setStyleProperty of the StaticStyle base. One signal serves all the properties of a
 * class, so a follower rereads the values it needs, as TempBlockLink::updatePath does.
 */
#pragma once

#include "common/widgets/static_style.h"

#include <QColor>
#include <QString>

// The style holders of the scheme's items. Each has one shared instance, created and polished on
// first use, whose properties the application style sheet sets through the class's selector
// (Ple--EmitterStyle, Ple--Es--BlockStyle and so on); a write that changes a value emits
// stylePropertyChanged, which the items follow.

namespace Ple {

// The scene's rubber band.
class EmitterStyle : public StaticStyle {
    Q_OBJECT
    Q_PROPERTY(
        QColor selectionRectColor READ selectionRectColor WRITE setSelectionRectColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(float selectionRectWidth READ selectionRectWidth WRITE setSelectionRectWidth NOTIFY stylePropertyChanged)

public:
    // Opaque white, 1 pixel.
    EmitterStyle();
    // Go through this object both to read values and to connect to the signal; another one built
    // with the constructor would have its own values and its own signal.
    static EmitterStyle* instance();

    QColor selectionRectColor() const { return selectionRectColor_; }
    // The base gets the field itself, so that it can compare and replace it. Assigning
    // selectionRectColor_ directly would change the colour without the signal, and followers would
    // go on showing the old one.
    void setSelectionRectColor(const QColor& value) { setStyleProperty(selectionRectColor_, value); }
    float selectionRectWidth() const { return selectionRectWidth_; }
    // The width is stored as given, with no limit or rounding applied here: 1.5 stays 1.5.
    void setSelectionRectWidth(float value) { setStyleProperty(selectionRectWidth_, value); }

private:
    QColor selectionRectColor_;
    float selectionRectWidth_;
};

// The pictures of blocks in the scheme: drop shadow and caption.
class SceneBlockStyle : public StaticStyle {
    Q_OBJECT
    Q_PROPERTY(bool shadowEnabled READ shadowEnabled WRITE setShadowEnabled NOTIFY stylePropertyChanged)
    Q_PROPERTY(float shadowOffset READ shadowOffset WRITE setShadowOffset NOTIFY stylePropertyChanged)
    Q_PROPERTY(float shadowBlurRadius READ shadowBlurRadius WRITE setShadowBlurRadius NOTIFY stylePropertyChanged)
    Q_PROPERTY(float shadowAlpha READ shadowAlpha WRITE setShadowAlpha NOTIFY stylePropertyChanged)
    Q_PROPERTY(QString captionFontName READ captionFontName WRITE setCaptionFontName NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor captionColor READ captionColor WRITE setCaptionColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(int captionFontSize READ captionFontSize WRITE setCaptionFontSize NOTIFY stylePropertyChanged)
    Q_PROPERTY(float captionDisplace READ captionDisplace WRITE setCaptionDisplace NOTIFY stylePropertyChanged)

public:
    // No shadow; a grey 8-point "Sans" caption 14 pixels above the body.
    SceneBlockStyle();
    static SceneBlockStyle* instance();

    bool shadowEnabled() const { return shadowEnabled_; }
    // Switching the shadow off leaves offset, blur radius and alpha untouched, so switching it on
    // again brings back the same shadow, by default 8, 30 and 150.
    void setShadowEnabled(bool value) { setStyleProperty(shadowEnabled_, value); }
    float shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(float value) { setStyleProperty(shadowOffset_, value); }
    float shadowBlurRadius() const { return shadowBlurRadius_; }
    void setShadowBlurRadius(float value) { setStyleProperty(shadowBlurRadius_, value); }
    float shadowAlpha() const { return shadowAlpha_; }
    // A float, whereas the alphas of ConnectorLabelStyle are ints; a reader that puts it into an
    // integer colour channel has to convert it.
    void setShadowAlpha(float value) { setStyleProperty(shadowAlpha_, value); }
    QString captionFontName() const { return captionFontName_; }
    // Name and size are separate properties, so a change of both gives two signals, and a follower
    // may see the new name with the old size in between.
    void setCaptionFontName(const QString& value) { setStyleProperty(captionFontName_, value); }
    QColor captionColor() const { return captionColor_; }
    void setCaptionColor(const QColor& value) { setStyleProperty(captionColor_, value); }
    int captionFontSize() const { return captionFontSize_; }
    void setCaptionFontSize(int value) { setStyleProperty(captionFontSize_, value); }
    float captionDisplace() const { return captionDisplace_; }
    // Measured upward from the body, so a larger value moves the caption further away from its
    // block.
    void setCaptionDisplace(float value) { setStyleProperty(captionDisplace_, value); }

private:
    bool shadowEnabled_;
    float shadowOffset_;
    float shadowBlurRadius_;
    float shadowAlpha_;
    QString captionFontName_;
    QColor captionColor_;
    int captionFontSize_;
    float captionDisplace_;
};

// The names of connectors beside the blocks.
class ConnectorLabelStyle : public StaticStyle {
    Q_OBJECT
    Q_PROPERTY(QString fontName READ fontName WRITE setFontName NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor backColor READ backColor WRITE setBackColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(int fontSize READ fontSize WRITE setFontSize NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor lineColor READ lineColor WRITE setLineColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(int normalAlpha READ normalAlpha WRITE setNormalAlpha NOTIFY stylePropertyChanged)
    Q_PROPERTY(int highlightedAlpha READ highlightedAlpha WRITE setHighlightedAlpha NOTIFY stylePropertyChanged)

public:
    // Blue 8-point "Sans" text and leader on a translucent white background; alpha 128, 255
    // highlighted.
    ConnectorLabelStyle();
    static ConnectorLabelStyle* instance();

    QString fontName() const { return fontName_; }
    void setFontName(const QString& value) { setStyleProperty(fontName_, value); }
    QColor color() const { return color_; }
    void setColor(const QColor& value) { setStyleProperty(color_, value); }
    QColor backColor() const { return backColor_; }
    // The background brings its own alpha inside the colour, by default 200 of 255 or about 78
    // percent. Setting normalAlpha or highlightedAlpha leaves this field as it is.
    void setBackColor(const QColor& value) { setStyleProperty(backColor_, value); }
    int fontSize() const { return fontSize_; }
    void setFontSize(int value) { setStyleProperty(fontSize_, value); }
    QColor lineColor() const { return lineColor_; }
    // Kept apart from color although both start as 0x007AF6: recolouring the text does not
    // recolour the leader, so a sheet that wants them equal has to set both.
    void setLineColor(const QColor& value) { setStyleProperty(lineColor_, value); }
    int normalAlpha() const { return normalAlpha_; }
    // QColor counts alpha from 0 to 255, which makes the default 128 about half opaque. The number
    // is stored without clamping.
    void setNormalAlpha(int value) { setStyleProperty(normalAlpha_, value); }
    int highlightedAlpha() const { return highlightedAlpha_; }
    // Independent of normalAlpha: nothing here keeps this one the larger of the two.
    void setHighlightedAlpha(int value) { setStyleProperty(highlightedAlpha_, value); }

private:
    QString fontName_;
    QColor color_;
    QColor backColor_;
    int fontSize_;
    QColor lineColor_;
    int normalAlpha_;
    int highlightedAlpha_;
};

// The links between blocks.
class BlockLinkStyle : public StaticStyle {
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor reflectedColor READ reflectedColor WRITE setReflectedColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor errorColor READ errorColor WRITE setErrorColor NOTIFY stylePropertyChanged)

public:
    // Red links, grey reflected ones, red errors.
    BlockLinkStyle();
    static BlockLinkStyle* instance();

    QColor color() const { return color_; }
    void setColor(const QColor& value) { setStyleProperty(color_, value); }
    QColor reflectedColor() const { return reflectedColor_; }
    void setReflectedColor(const QColor& value) { setStyleProperty(reflectedColor_, value); }
    QColor errorColor() const { return errorColor_; }
    // A field of its own, although it starts as the same Qt::red as color; changing one does not
    // change the other.
    void setErrorColor(const QColor& value) { setStyleProperty(errorColor_, value); }

private:
    QColor color_;
    QColor reflectedColor_;
    QColor errorColor_;
};

// The link being dragged.
class TempBlockLinkStyle : public StaticStyle {
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY stylePropertyChanged)

public:
    // Red.
    TempBlockLinkStyle();
    static TempBlockLinkStyle* instance();

    QColor color() const { return color_; }
    // A change reaches a link in the middle of a drag: TempBlockLink connects this object's signal
    // to updatePath, which makes its pen anew from the colour.
    void setColor(const QColor& value) { setStyleProperty(color_, value); }

private:
    QColor color_;
};

namespace Es {

// The selection outline of block items.
class BlockStyle : public StaticStyle {
    Q_OBJECT
    Q_PROPERTY(
        QColor selectedBlockOutline READ selectedBlockOutline WRITE setSelectedBlockOutline NOTIFY stylePropertyChanged)

public:
    // Opaque white.
    BlockStyle();
    // Shared separately from SceneBlockStyle: the two are distinct types, so a follower of both
    // the outline and the caption connects to two objects.
    static BlockStyle* instance();

    QColor selectedBlockOutline() const { return selectedBlockOutline_; }
    // Covers the colour alone; the width of the outline is not a property here.
    void setSelectedBlockOutline(const QColor& value) { setStyleProperty(selectedBlockOutline_, value); }

private:
    QColor selectedBlockOutline_;
};

} // namespace Es
} // namespace Ple
