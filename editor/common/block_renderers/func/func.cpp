/*
 * Sizes function blocks to their text. A kind that calls setFit has its size recomputed on each
 * updateContent; without it fit_ stays empty and the size is left alone.
 */
#include "common/block_renderers/func/func.h"

#include "common/block_renderers/style.h"

#include <QFontMetrics>

#include <algorithm>

namespace Ple::Br {

namespace {

const LinesRenderer::Layout FuncLayout{3, 0, 0, Qt::AlignCenter};

} // namespace

Func::Func()
    : LinesRenderer(Rounded, &FuncStyle::instance, FuncLayout)
{
}

void Func::setFit(unsigned minW, unsigned maxW, unsigned minH, unsigned maxH)
{
    fit_ = Fit{minW, maxW, minH, maxH};
}

void Func::updateContent()
{
    // The base must rebuild the lines first, since fitSize measures what bodyLines returns.
    LinesRenderer::updateContent();
    if (fit_) {
        fitSize(fit_->minW, fit_->maxW, fit_->minH, fit_->maxH);
    }
}

void Func::fitSize(unsigned minW, unsigned maxW, unsigned minH, unsigned maxH)
{
    const QStringList& lines = bodyLines();
    if (lines.isEmpty()) {
        setSize(static_cast<float>(minW), static_cast<float>(minH));
        return;
    }
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString& line : lines) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    if (!icon().isNull()) {
        // The icon stands beside the lines, so its width adds to the widest one.
        widest += icon().width();
    }
    // Adding one before the cut to whole cells leaves room for a part cell, and an exact fit gains
    // a cell too: 54 pixels of text plus 6 in 20-pixel cells give 4.
    const auto across = static_cast<unsigned>(static_cast<float>(widest + 6) / cellWidth() + 1.0f);
    const auto down =
        static_cast<unsigned>(static_cast<float>(lines.size()) * style()->textRowHeight() / cellHeight() + 1.0f);
    // The upper bound is applied last, so it wins if the bounds ever cross.
    setSize(static_cast<float>(std::min(maxW, std::max(minW, across))),
            static_cast<float>(std::min(maxH, std::max(minH, down))));
}

} // namespace Ple::Br
