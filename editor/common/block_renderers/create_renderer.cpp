#include "common/block_renderers/create_renderer.h"

#include "common/accessors/block_accessor.h"
#include "common/block_renderers/construct/construct_textured.h"
#include "common/block_renderers/func/func_area.h"
#include "common/block_renderers/func/func_axis_from_rotation.h"
#include "common/block_renderers/func/func_conv2to3.h"
#include "common/block_renderers/func/func_curves.h"
#include "common/block_renderers/func/func_direction.h"
#include "common/block_renderers/func/func_distrib.h"
#include "common/block_renderers/func/func_expression.h"
#include "common/block_renderers/func/func_force_move.h"
#include "common/block_renderers/func/func_lerp.h"
#include "common/block_renderers/func/func_move.h"
#include "common/block_renderers/func/func_noise.h"
#include "common/block_renderers/func/func_path.h"
#include "common/block_renderers/func/func_random.h"
#include "common/block_renderers/func/func_random_vec.h"
#include "common/block_renderers/func/func_rot2vec.h"
#include "common/block_renderers/func/func_rotation_axis.h"
#include "common/block_renderers/func/func_rotation_from_axes.h"
#include "common/block_renderers/func/func_split_vec.h"
#include "common/block_renderers/func/func_transform.h"
#include "common/block_renderers/func/func_transform3.h"
#include "common/block_renderers/func/func_vec2rot.h"
#include "common/block_renderers/gen/gen_approx_distance.h"
#include "common/block_renderers/gen/gen_approx_manual.h"
#include "common/block_renderers/gen/gen_approx_rate.h"
#include "common/block_renderers/gen/gen_distance.h"
#include "common/block_renderers/gen/gen_even_periodic.h"
#include "common/block_renderers/gen/gen_periodic.h"
#include "common/block_renderers/glob/glob_param.h"
#include "common/block_renderers/glob/glob_plain.h"
#include "common/block_renderers/param/param_emitter.h"
#include "common/block_renderers/param/param_lifetime.h"
#include "common/block_renderers/param/param_user.h"
#include "common/block_renderers/param/param_user_updater.h"
#include "common/block_renderers/param/positioner.h"
#include "common/block_renderers/style.h"
#include "common/block_renderers/term/term_less.h"
#include "common/block_renderers/term/term_path.h"
#include "common/logging/log.h"

#include "particle_layout_model/blocks/block_kinds.h"
#include "utils/hash/hashed_string.h"

#include <stdexcept>
#include <type_traits>

namespace Ple::Br {

namespace {

using glm::quat;
using glm::vec2;
using glm::vec3;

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

// One row of the table: which blocks it takes (a class and those derived from it) and how it
// makes their renderer.
struct Row {
    bool (*matches)(const Plm::Block& block);
    std::unique_ptr<BlockRenderer> (*make)(const std::shared_ptr<BlockAccessor>& accessor, bool palettePreview);
};

// The row of a renderer: it takes the blocks of the class it names (RendererT::Block).
template <typename RendererT>
constexpr Row row()
{
    using BlockT = typename RendererT::Block;
    return {[](const Plm::Block& block) { return dynamic_cast<const BlockT*>(&block) != nullptr; },
            [](const std::shared_ptr<BlockAccessor>& accessor, bool palettePreview) -> std::unique_ptr<BlockRenderer> {
                if constexpr (std::is_constructible_v<RendererT, std::shared_ptr<BlockAccessor>, bool>) {
                    return std::make_unique<RendererT>(accessor, palettePreview);
                } else {
                    return std::make_unique<RendererT>(accessor);
                }
            }};
}

// Tried in order; the first row whose class the block has makes its renderer.
const Row Rows[] = {
    row<FuncDistrib<float>>(),
    row<FuncDistrib<vec2>>(),
    row<FuncDistrib<vec3>>(),
    row<FuncDirection<vec2>>(),
    row<FuncDirection<vec3>>(),
    row<FuncLerp<float>>(),
    row<FuncLerp<vec2>>(),
    row<FuncLerp<vec3>>(),
    row<FuncCurves>(),
    row<FuncArea>(),
    row<FuncPath>(),
    row<FuncRandom>(),
    row<FuncRotationAxis>(),
    row<FuncRotationFromAxes>(),
    row<FuncAxisFromRotation>(),
    row<FuncRandomVec>(),
    row<FuncSplitVec<vec2>>(),
    row<FuncSplitVec<vec3>>(),
    row<FuncExpression>(),
    row<FuncForceMove<vec2>>(),
    row<FuncForceMove<vec3>>(),
    row<FuncTransform>(),
    row<FuncNoise>(),
    row<FuncConv2to3>(),
    row<FuncMove>(),
    row<FuncRot2Vec>(),
    row<FuncVec2Rot>(),
    row<FuncTransform3>(),
    // The position and the velocity before the user parameter of their type.
    row<ParamUser<Plm::BlockParamPosition>>(),
    row<ParamUser<Plm::BlockParamVelocity>>(),
    row<ParamUser<Plm::BlockParamUserTyped<float>>>(),
    row<ParamUser<Plm::BlockParamUserTyped<vec2>>>(),
    row<ParamUser<Plm::BlockParamUserTyped<vec3>>>(),
    row<ParamUser<Plm::BlockParamUserTyped<quat>>>(),
    row<ParamUserUpdater>(),
    row<ParamEmitter>(),
    row<ParamLifetime>(),
    row<GlobParam<float>>(),
    row<GlobParam<vec2>>(),
    row<GlobParam<vec3>>(),
    row<GlobParam<quat>>(),
    row<GlobEmitterPos>(),
    row<GlobEmitterDir>(),
    row<GlobEmitterRot>(),
    row<GlobTime>(),
    row<GlobSystemTime>(),
    row<GlobNumParticles>(),
    row<GlobCameraDir>(),
    row<GlobEmitterTraveledDist>(),
    row<GenPeriodic>(),
    row<GenDistance>(),
    row<GenApproxRate>(),
    row<GenApproxDistance>(),
    row<GenEvenPeriodic>(),
    row<GenApproxManual>(),
    row<TermLess>(),
    row<TermPath>(),
    row<ConstructQuads2d>(),
    row<ConstructStrip>(),
    row<Positioner>(),
};

} // namespace

std::unique_ptr<BlockRenderer> createRenderer(QWidget* /*context*/, const std::shared_ptr<BlockAccessor>& accessor,
                                              bool palettePreview)
{
    const Plm::Block* block = accessor ? accessor->block() : nullptr;
    if (!block) {
        return nullptr;
    }
    for (const Row& candidate : Rows) {
        if (!candidate.matches(*block)) {
            continue;
        }
        try {
            return candidate.make(accessor, palettePreview);
        } catch (const std::logic_error& error) {
            LOG(WARNING) << "Block \"" << block->factoryName().text() << "\" shown plain: " << error.what();
            break;
        }
    }
    return std::make_unique<PlainBlock>(*block);
}

bool isPlainFace(const BlockRenderer& renderer)
{
    return dynamic_cast<const PlainBlock*>(&renderer) != nullptr;
}

} // namespace Ple::Br
