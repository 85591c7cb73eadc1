/*
 * Holds the adjustable look of the curve and path previews as Qt properties, so the values can be
 * read and set by name as well as through the accessors. Reads return the stored field, and writes
 * go through setStyleProperty. The change signal named by the properties is inherited from Style
 * and is shared by all of them.
 */
#pragma once

#include "common/block_renderers/style.h"

namespace Ple::Br {

// The colours of the curve previews (one per track, in order) and their margin in the body.
class FuncGraphStyle : public Style {
    Q_OBJECT
    Q_PROPERTY(QColor graphColorR READ graphColorR WRITE setGraphColorR NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor graphColorG READ graphColorG WRITE setGraphColorG NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor graphColorB READ graphColorB WRITE setGraphColorB NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor graphColorA READ graphColorA WRITE setGraphColorA NOTIFY stylePropertyChanged)
    Q_PROPERTY(int graphMargin READ graphMargin WRITE setGraphMargin NOTIFY stylePropertyChanged)

public:
    FuncGraphStyle();

    // Gives the object kept by sharedStyle for this type; the constructor is public too, so
    // separate instances can exist beside it.
    static FuncGraphStyle* instance();

    QColor graphColorR() const { return graphColorR_; }
    // Must not be a plain assignment: the property declares a NOTIFY signal, and a bare write to
    // the field would not emit it.
    void setGraphColorR(const QColor& value) { setStyleProperty(graphColorR_, value); }
    QColor graphColorG() const { return graphColorG_; }
    void setGraphColorG(const QColor& value) { setStyleProperty(graphColorG_, value); }
    QColor graphColorB() const { return graphColorB_; }
    void setGraphColorB(const QColor& value) { setStyleProperty(graphColorB_, value); }
    QColor graphColorA() const { return graphColorA_; }
    void setGraphColorA(const QColor& value) { setStyleProperty(graphColorA_, value); }
    int graphMargin() const { return graphMargin_; }
    void setGraphMargin(int value) { setStyleProperty(graphMargin_, value); }

private:
    QColor graphColorR_;
    QColor graphColorG_;
    QColor graphColorB_;
    QColor graphColorA_;
    // Gets its first value from the constructor's initialiser list; an int left out of that list
    // would start indeterminate.
    int graphMargin_;
};

// The colour of the path previews and their margin in the body.
class FuncPathStyle : public Style {
    Q_OBJECT
    Q_PROPERTY(QColor pathColor READ pathColor WRITE setPathColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(int pathMargin READ pathMargin WRITE setPathMargin NOTIFY stylePropertyChanged)

public:
    FuncPathStyle();

    static FuncPathStyle* instance();

    QColor pathColor() const { return pathColor_; }
    void setPathColor(const QColor& value) { setStyleProperty(pathColor_, value); }
    int pathMargin() const { return pathMargin_; }
    void setPathMargin(int value) { setStyleProperty(pathMargin_, value); }

private:
    QColor pathColor_;
    int pathMargin_;
};

} // namespace Ple::Br
