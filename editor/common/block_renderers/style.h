#pragma once

#include "common/widgets/static_style.h"

#include <QColor>
#include <QPointer>

namespace Ple::Br {

// The colours and metrics of one family of block faces. The application style sheet sets them
// through the class's own selector (Ple--Br--FuncStyle and so on; Ple--Br--Style for all).
class Style : public StaticStyle {
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor reflectedColor READ reflectedColor WRITE setReflectedColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(
        QColor reflectedBorderColor READ reflectedBorderColor WRITE setReflectedBorderColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(int contentFontSize READ contentFontSize WRITE setContentFontSize NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor contentFontColor READ contentFontColor WRITE setContentFontColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(float cellWidth READ cellWidth WRITE setCellWidth NOTIFY stylePropertyChanged)
    Q_PROPERTY(float cellHeight READ cellHeight WRITE setCellHeight NOTIFY stylePropertyChanged)
    Q_PROPERTY(float textRowHeight READ textRowHeight WRITE setTextRowHeight NOTIFY stylePropertyChanged)

public:
    // White body and border, grey reflected ones, black 9-point text, 30-pixel cells, 13-pixel rows.
    Style();

    QColor color() const { return color_; }
    void setColor(const QColor& value) { setStyleProperty(color_, value); }
    QColor borderColor() const { return borderColor_; }
    void setBorderColor(const QColor& value) { setStyleProperty(borderColor_, value); }
    QColor reflectedColor() const { return reflectedColor_; }
    void setReflectedColor(const QColor& value) { setStyleProperty(reflectedColor_, value); }
    QColor reflectedBorderColor() const { return reflectedBorderColor_; }
    void setReflectedBorderColor(const QColor& value) { setStyleProperty(reflectedBorderColor_, value); }
    int contentFontSize() const { return contentFontSize_; }
    void setContentFontSize(int value) { setStyleProperty(contentFontSize_, value); }
    QColor contentFontColor() const { return contentFontColor_; }
    void setContentFontColor(const QColor& value) { setStyleProperty(contentFontColor_, value); }
    float cellWidth() const { return cellWidth_; }
    void setCellWidth(float value) { setStyleProperty(cellWidth_, value); }
    float cellHeight() const { return cellHeight_; }
    void setCellHeight(float value) { setStyleProperty(cellHeight_, value); }
    float textRowHeight() const { return textRowHeight_; }
    void setTextRowHeight(float value) { setStyleProperty(textRowHeight_, value); }

private:
    QColor color_;
    QColor reflectedColor_;
    QColor borderColor_;
    QColor reflectedBorderColor_;
    int contentFontSize_;
    QColor contentFontColor_;
    float cellWidth_;
    float cellHeight_;
    float textRowHeight_;
};

// The process's one style of class T, created and polished on first use. The style deletes
// itself when the application is about to quit; a later request makes a new one.
template <typename T>
T* sharedStyle()
{
    static QPointer<T> holder;
    if (!holder) {
        holder = StaticStyle::createPolished<T>();
    }
    return holder;
}

// The family styles: each its own selector for the style sheet, without properties of its own.
class FuncStyle : public Style {
    Q_OBJECT
public:
    static Style* instance();
};

class ParamStyle : public Style {
    Q_OBJECT
public:
    static Style* instance();
};

class GlobStyle : public Style {
    Q_OBJECT
public:
    static Style* instance();
};

class ConstructStyle : public Style {
    Q_OBJECT
public:
    static Style* instance();
};

class TerminatorStyle : public Style {
    Q_OBJECT
public:
    static Style* instance();
};

class GeneratorStyle : public Style {
    Q_OBJECT
public:
    static Style* instance();
};

class PositionerStyle : public Style {
    Q_OBJECT
public:
    static Style* instance();
};

} // namespace Ple::Br
