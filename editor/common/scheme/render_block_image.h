#pragma once

#include <QColor>
#include <QString>

#include <memory>

class QImage;

namespace Plm {
class Block;
}

namespace Ple {

// A standalone picture of a block that the caller holds (the palette's entries): the block's
// picture with its connectors (without error rings) and caption, 10 pixels of margin right and
// below, on the background colour. When asked, the kind's help text and caption are written
// out. Null when the block is null.
std::unique_ptr<QImage> renderBlockImage(const Plm::Block* block, const QColor& background, QString* helpText = nullptr,
                                         QString* caption = nullptr);

} // namespace Ple
