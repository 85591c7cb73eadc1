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

#include <algorithm>
#include <stdexcept>
#include <tuple>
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

// The renderer of every kind, each taking the blocks of the class it names (RendererT::Block), in
// the list's order; a kind of the list without one, or with two, fails to build.
template <typename... Renderers>
struct RendererList {
};
// clang-format off
using KindRenderers = RendererList<
    Positioner,
    ParamUserUpdater,
    ConstructQuads2d,
    TermPath,
    TermLess,
    ParamUser<Plm::BlockParamVelocity>,
    ParamUser<Plm::BlockParamPosition>,
    ParamUser<Plm::BlockParamUserTyped<quat>>,
    ParamUser<Plm::BlockParamUserTyped<vec3>>,
    ParamUser<Plm::BlockParamUserTyped<vec2>>,
    ParamUser<Plm::BlockParamUserTyped<float>>,
    ParamLifetime,
    ParamEmitter,
    GlobEmitterTraveledDist,
    GlobCameraDir,
    GlobNumParticles,
    GlobEmitterRot,
    GlobEmitterDir,
    GlobEmitterPos,
    GlobSystemTime,
    GlobTime,
    GlobParam<quat>,
    GlobParam<vec3>,
    GlobParam<vec2>,
    GlobParam<float>,
    GenApproxManual,
    GenEvenPeriodic,
    GenApproxDistance,
    GenApproxRate,
    GenDistance,
    GenPeriodic,
    ConstructStrip,
    FuncTransform3,
    FuncVec2Rot,
    FuncRot2Vec,
    FuncMove,
    FuncConv2to3,
    FuncNoise,
    FuncTransform,
    FuncForceMove<vec3>,
    FuncForceMove<vec2>,
    FuncArea,
    FuncCurves,
    FuncLerp<vec3>,
    FuncLerp<vec2>,
    FuncLerp<float>,
    FuncDirection<vec3>,
    FuncDirection<vec2>,
    FuncDistrib<vec3>,
    FuncDistrib<vec2>,
    FuncDistrib<float>,
    FuncPath,
    FuncAxisFromRotation,
    FuncRotationFromAxes,
    FuncRotationAxis,
    FuncRandom,
    FuncRandomVec,
    FuncSplitVec<vec3>,
    FuncSplitVec<vec2>,
    FuncExpression>;
// clang-format on

// One row of the table: the saved name of a kind and how it makes its renderer.
struct Row {
    const utils::HashedString& (*name)();
    std::unique_ptr<BlockRenderer> (*make)(const std::shared_ptr<BlockAccessor>& accessor, bool palettePreview);
};

template <typename RendererT>
std::unique_ptr<BlockRenderer> make(const std::shared_ptr<BlockAccessor>& accessor, bool palettePreview)
{
    if constexpr (std::is_constructible_v<RendererT, std::shared_ptr<BlockAccessor>, bool>) {
        return std::make_unique<RendererT>(accessor, palettePreview);
    } else {
        return std::make_unique<RendererT>(accessor);
    }
}

// The row of a kind: the one renderer of the list whose class is the kind's own.
template <typename Kind, typename... Renderers>
constexpr Row row(RendererList<Renderers...>)
{
    constexpr bool ofKind[] = {std::is_same_v<typename Renderers::Block, Kind>...};
    static_assert(std::ranges::count(ofKind, true) == 1, "every kind has one renderer in KindRenderers");
    constexpr size_t at = static_cast<size_t>(std::ranges::find(ofKind, true) - std::ranges::begin(ofKind));
    return {&Kind::staticFactoryName, &make<std::tuple_element_t<at, std::tuple<Renderers...>>>};
}

// One row per kind, in the list's order (block_kinds.h).
const Row Rows[] = {
#define PLM_RENDERER_ROW(Name, ...) row<PLM_BLOCK_KIND_CLASS(__VA_ARGS__)>(KindRenderers{}),
    PLM_BLOCK_KINDS(PLM_RENDERER_ROW)
#undef PLM_RENDERER_ROW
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
