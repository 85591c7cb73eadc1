/*
 * Lays two tool bars edge to edge in one row, without margins or gaps; the stretch factors 1 and 0
 * give the spare width to the left one.
 */
#include "common/widgets/double_tool_bar.h"

#include <QBoxLayout>
#include <QToolBar>

namespace Ple {

DoubleToolBar::DoubleToolBar()
{
    auto* layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    leftToolBar_ = new QToolBar(this);
    rightToolBar_ = new QToolBar(this);
    layout->addWidget(leftToolBar_, 1);
    layout->addWidget(rightToolBar_, 0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

} // namespace Ple
