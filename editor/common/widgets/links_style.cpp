/*
 * Holds two link colours and copies them into the application palette at construction and after
 * each change that a setter reports through stylePropertyChanged.
 */
#include "common/widgets/links_style.h"

#include <QApplication>
#include <QPalette>
#include <QPointer>
#include <QStyle>

namespace Ple {

LinksStyle::LinksStyle()
    : linksColor_(Qt::blue)
    , visitedLinksColor_(Qt::blue)
{
    connect(this, &StaticStyle::stylePropertyChanged, this, &LinksStyle::applyToPalette);
    applyToPalette();
}

LinksStyle* LinksStyle::instance()
{
    static QPointer<LinksStyle> holder;
    // The QPointer turns null once the holder has deleted itself, so no stale pointer is returned.
    if (!holder) {
        holder = createPolished<LinksStyle>();
    }
    return holder;
}

void LinksStyle::applyToPalette()
{
    // Starting from the current palette keeps its other roles as they are.
    QPalette palette = QApplication::palette();
    palette.setBrush(QPalette::All, QPalette::Link, QBrush(linksColor_, Qt::SolidPattern));
    palette.setBrush(QPalette::All, QPalette::LinkVisited, QBrush(visitedLinksColor_, Qt::SolidPattern));
    QApplication::setPalette(palette);
}

} // namespace Ple

#include "moc_links_style.cpp"
