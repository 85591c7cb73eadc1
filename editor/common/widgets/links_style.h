#pragma once

#include "common/widgets/static_style.h"

#include <QColor>

namespace Ple {

// Carries the colours of links from the style sheet into the application palette.
class LinksStyle : public StaticStyle {
    Q_OBJECT
    Q_PROPERTY(QColor linksColor READ linksColor WRITE setLinksColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor visitedLinksColor READ visitedLinksColor WRITE setVisitedLinksColor NOTIFY stylePropertyChanged)

public:
    LinksStyle();

    // The program's one holder, created and polished on first use.
    static LinksStyle* instance();

    QColor linksColor() const { return linksColor_; }
    void setLinksColor(const QColor& color) { setStyleProperty(linksColor_, color); }
    QColor visitedLinksColor() const { return visitedLinksColor_; }
    void setVisitedLinksColor(const QColor& color) { setStyleProperty(visitedLinksColor_, color); }

    // Writes both colours into the application palette (roles Link and LinkVisited).
    void applyToPalette();

private:
    QColor linksColor_;
    QColor visitedLinksColor_;
};

} // namespace Ple
