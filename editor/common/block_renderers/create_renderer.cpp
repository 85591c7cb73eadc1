#include "common/block_renderers/create_renderer.h"

#include "common/accessors/block_accessor.h"
#include "common/block_renderers/block_renderer.h"
#include "common/block_renderers/kind_support.h"
#include "common/block_renderers/style.h"
#include "common/logging/log.h"

#include "particle_layout_model/blocks/block_kinds.h"
#include "utils/hash/hashed_string.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace Ple::Br {

// The maker of every kind's renderer, each defined beside the kind's face (func/func_lerp.cpp): a
// kind of the list without one fails to link, naming it.
#define PLE_RENDERER_MAKER_DECLARATION(Name, ...)                                                                      \
    template <>                                                                                                        \
    RendererPtr makeRenderer<PLM_BLOCK_KIND_CLASS(__VA_ARGS__)>(std::shared_ptr<BlockAccessor> accessor,               \
                                                                bool palettePreview);
PLM_BLOCK_KINDS(PLE_RENDERER_MAKER_DECLARATION)
#undef PLE_RENDERER_MAKER_DECLARATION

namespace {

// The face of a block that has no renderer of its own: its kind's name on a plain body.
class PlainBlock final : public BlockRenderer {
public:
    explicit PlainBlock(const Plm::Block& block)
        : BlockRenderer(Rounded, &PositionerStyle::instance)
    {
        setCaption(QString::fromStdString(block.factoryName().text()));
        setSize(3.0f, 1.0f);
    }
};

// One row of the table: the saved name of a kind and how it makes its renderer.
struct Row {
    const utils::HashedString& (*name)();
    RendererPtr (*make)(std::shared_ptr<BlockAccessor> accessor, bool palettePreview);
};

// One row per kind, in the list's order (block_kinds.h).
const Row Rows[] = {
#define PLE_RENDERER_ROW(Name, ...)                                                                                    \
    {&PLM_BLOCK_KIND_CLASS(__VA_ARGS__)::staticFactoryName, &makeRenderer<PLM_BLOCK_KIND_CLASS(__VA_ARGS__)>},
    PLM_BLOCK_KINDS(PLE_RENDERER_ROW)
#undef PLE_RENDERER_ROW
};

} // namespace

std::unique_ptr<BlockRenderer> createRenderer(const std::shared_ptr<BlockAccessor>& accessor, bool palettePreview)
{
    const Plm::Block* block = accessor ? accessor->block() : nullptr;
    if (!block) {
        return nullptr;
    }
    const utils::HashedString& name = block->factoryName();
    const auto found = std::ranges::find_if(Rows, [&](const Row& candidate) { return candidate.name() == name; });
    if (found != std::ranges::end(Rows)) {
        try {
            return found->make(accessor, palettePreview);
        } catch (const std::logic_error& error) {
            LOG(WARNING) << "Block \"" << name.text() << "\" shown plain: " << error.what();
        }
    }
    return std::make_unique<PlainBlock>(*block);
}

bool isPlainFace(const BlockRenderer& renderer)
{
    return dynamic_cast<const PlainBlock*>(&renderer) != nullptr;
}

} // namespace Ple::Br
