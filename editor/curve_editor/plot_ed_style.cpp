#include "curve_editor/plot_ed_style.h"

#include <QCoreApplication>
#include <QStyle>

PlotEdStyle::PlotEdStyle(QWidget* parent)
    : QWidget(parent)
{
    // Polished at once so that the style sheet's qproperty- values arrive before first use.
    ensurePolished();
    style()->polish(this);
    hide();
    if (!parent && QCoreApplication::instance()) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &QObject::deleteLater);
    }
}

#include "moc_plot_ed_style.cpp"
