#pragma once

#include <QCoreApplication>
#include <QString>

class QBrush;
class QColor;
class QFont;
class QIcon;
class QLayout;
class QPixmap;

// Value texts, small value pictures and the default locale's date and time formats shared by
// the managers and editors. Its name is the translation context of its texts.
class QtPropertyBrowserUtils {
    Q_DECLARE_TR_FUNCTIONS(QtPropertyBrowserUtils)

public:
    // A 16 x 16 swatch filled with the brush; a translucent colour gets an opaque centre square.
    static QPixmap brushValuePixmap(const QBrush& brush);
    static QIcon brushValueIcon(const QBrush& brush);
    // "[red, green, blue] (alpha)".
    static QString colorValueText(const QColor& color);
    // A 16 x 16 sample: the letter A in the font at 13 points.
    static QPixmap fontValuePixmap(const QFont& font);
    static QIcon fontValueIcon(const QFont& font);
    // "[family, point size]"; the point size is -1 for a font sized in pixels.
    static QString fontValueText(const QFont& font);

    // Formats of the default locale at the moment of the call.
    static QString dateFormat();
    static QString timeFormat();
    // The date format, one blank, the time format.
    static QString dateTimeFormat();
};

// Gives a composite editor's layout a 4-pixel margin on the leading side only, by the
// application's layout direction.
void applyEditorMargin(QLayout* layout);
