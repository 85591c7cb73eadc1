/*
 * Keeps the look of the path editor's overlay as Qt properties, so that a style sheet can set them
 * by name. Each property has three parts that must agree: its declaration, the getter and setter
 * made by a macro, and a field holding the default. A value from the style sheet passes through
 * the setter to setStyleProperty, which gets the field by reference. The properties share one
 * notify signal, stylePropertyChanged, so a listener hears of a change to the style through a
 * single connection. Readers take the shared object from instance() and call the getters.
 */
#pragma once

// The style of the path editor's overlay.
#include "common/widgets/static_style.h"

#include <QColor>

namespace Ple::Preview {

// The colours and sizes of the path editor's overlay, set by the application style sheet.
class PathEdStyle : public StaticStyle {
    Q_OBJECT
    Q_PROPERTY(QColor segmentColor READ segmentColor WRITE setSegmentColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor segmentOutlineColor READ segmentOutlineColor WRITE setSegmentOutlineColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor selectionColor READ selectionColor WRITE setSelectionColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor selectionOutlineColor READ selectionOutlineColor WRITE setSelectionOutlineColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(float segmentWidth READ segmentWidth WRITE setSegmentWidth NOTIFY stylePropertyChanged)
    Q_PROPERTY(float outlineScale READ outlineScale WRITE setOutlineScale NOTIFY stylePropertyChanged)
    Q_PROPERTY(float keySize READ keySize WRITE setKeySize NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor keyColor READ keyColor WRITE setKeyColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor keyOutlineColor READ keyOutlineColor WRITE setKeyOutlineColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor selectedKeyColor READ selectedKeyColor WRITE setSelectedKeyColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor selectedKeyOutlineColor READ selectedKeyOutlineColor WRITE setSelectedKeyOutlineColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor selectionRectFrontColor READ selectionRectFrontColor WRITE setSelectionRectFrontColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor selectionRectBackColor READ selectionRectBackColor WRITE setSelectionRectBackColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor bezierHandleColor READ bezierHandleColor WRITE setBezierHandleColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor nearestPointColor READ nearestPointColor WRITE setNearestPointColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor nearestPointOutlineColor READ nearestPointOutlineColor WRITE setNearestPointOutlineColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor centerCrossColor READ centerCrossColor WRITE setCenterCrossColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor centerCrossOutlineColor READ centerCrossOutlineColor WRITE setCenterCrossOutlineColor NOTIFY stylePropertyChanged)

public:
    // Takes no arguments, as instance() gives createPolished the type alone; the field
    // initialisers below supply the starting values.
    PathEdStyle() = default;
    // The process's one style, created and polished on first use.
    static PathEdStyle* instance();

// Makes the getter and setter over an existing field: (float, keySize, KeySize) gives keySize()
// and setKeySize(), both on keySize_. The name is passed in both spellings because the
// preprocessor cannot change the case of a letter. The macro doesn't declare the field, so a new
// property needs a Q_PROPERTY, a line here and a field of the same name with a trailing
// underscore.
#define CORVANE_PATH_STYLE(Type, name, Name)                                                                           \
    Type name() const { return name##_; }                                                                              \
    void set##Name(const Type& value) { setStyleProperty(name##_, value); }
    CORVANE_PATH_STYLE(QColor, segmentColor, SegmentColor)
    CORVANE_PATH_STYLE(QColor, segmentOutlineColor, SegmentOutlineColor)
    CORVANE_PATH_STYLE(QColor, selectionColor, SelectionColor)
    CORVANE_PATH_STYLE(QColor, selectionOutlineColor, SelectionOutlineColor)
    CORVANE_PATH_STYLE(float, segmentWidth, SegmentWidth)
    CORVANE_PATH_STYLE(float, outlineScale, OutlineScale)
    CORVANE_PATH_STYLE(float, keySize, KeySize)
    CORVANE_PATH_STYLE(QColor, keyColor, KeyColor)
    CORVANE_PATH_STYLE(QColor, keyOutlineColor, KeyOutlineColor)
    CORVANE_PATH_STYLE(QColor, selectedKeyColor, SelectedKeyColor)
    CORVANE_PATH_STYLE(QColor, selectedKeyOutlineColor, SelectedKeyOutlineColor)
    CORVANE_PATH_STYLE(QColor, selectionRectFrontColor, SelectionRectFrontColor)
    CORVANE_PATH_STYLE(QColor, selectionRectBackColor, SelectionRectBackColor)
    CORVANE_PATH_STYLE(QColor, bezierHandleColor, BezierHandleColor)
    CORVANE_PATH_STYLE(QColor, nearestPointColor, NearestPointColor)
    CORVANE_PATH_STYLE(QColor, nearestPointOutlineColor, NearestPointOutlineColor)
    CORVANE_PATH_STYLE(QColor, centerCrossColor, CenterCrossColor)
    CORVANE_PATH_STYLE(QColor, centerCrossOutlineColor, CenterCrossOutlineColor)
#undef CORVANE_PATH_STYLE

private:
    // A float NaN compares unequal to everything, so writing one always counts as a change.
    QColor segmentColor_{0x02, 0x47, 0xFE};
    // Starts equal to segmentColor_, so line and outline differ in colour only after one of them
    // is set.
    QColor segmentOutlineColor_{0x02, 0x47, 0xFE};
    // A selection starts with a white fill and keeps the outline colour of an unselected segment;
    // the selected key below follows the same scheme.
    QColor selectionColor_{Qt::white};
    QColor selectionOutlineColor_{0x02, 0x47, 0xFE};
    float segmentWidth_ = 3.0f;
    float outlineScale_ = 1.1f;
    float keySize_ = 4.0f;
    QColor keyColor_{0x02, 0x47, 0xFE};
    QColor keyOutlineColor_{0x02, 0x47, 0xFE};
    QColor selectedKeyColor_{Qt::white};
    QColor selectedKeyOutlineColor_{0x02, 0x47, 0xFE};
    // Front and back start at opposite extremes, so where both are drawn one of them stands out on
    // a dark as well as a light picture.
    QColor selectionRectFrontColor_{Qt::black};
    QColor selectionRectBackColor_{Qt::white};
    // The one default that is neither black, white nor the blue the other fields share, which
    // tells handles from keys.
    QColor bezierHandleColor_{0xAC, 0xE1, 0xAF};
    // Starts with the same pair of colours as a selected key.
    QColor nearestPointColor_{Qt::white};
    QColor nearestPointOutlineColor_{0x02, 0x47, 0xFE};
    QColor centerCrossColor_{Qt::white};
    QColor centerCrossOutlineColor_{0x02, 0x47, 0xFE};
};

} // namespace Ple::Preview
