/*
 * Implements a block whose value type is chosen at run time, while its speed is a property typed
 * at compile time. The speed sits behind an untyped base pointer, and visitMoveType turns the type
 * into the C++ type needed to create, copy, merge, save or load it. The rule to keep is that the
 * speed property matches the block's type, so the type is settled first and the speed made or
 * replaced after it. A block built for loading has no speed until loadBody runs.
 */
#include "particle_layout_model/blocks/func/block_func_move.h"

#include "particle_layout_model/reflection/reflection_sources.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"
#include "serializer/saver.h"
#include "utils/hash/hashed_string.h"

namespace Plm {

namespace {

bool isMoveType(EnumConnectorType type)
{
    return type == EnumConnectorType::Float || type == EnumConnectorType::Vec2 || type == EnumConnectorType::Vec3;
}

// Calls visit with a value of the type's value type (float, vec2, vec3).
template <typename Visit>
decltype(auto) visitMoveType(EnumConnectorType type, Visit&& visit)
{
    switch (type) {
    case EnumConnectorType::Float:
        return visit(0.0f);
    case EnumConnectorType::Vec2:
        return visit(glm::vec2(0.0f));
    default:
        return visit(glm::vec3(0.0f));
    }
}

} // namespace

// The connectors come last because they depend on both the type and the speed's external flag. A
// Quat request, for example, gives a vec3 block with speed (0, 0, 0).
BlockFuncMove::BlockFuncMove(EnumConnectorType type)
{
    const EnumConnectorType t = isMoveType(type) ? type : EnumConnectorType::Vec3;
    type_.initialise(t, ExternalMode::Internal);
    replaceSpeed(t, true);
    updateConnectors();
}

// Leaves speed_ null. Until loadBody has filled it, isSpeedExternal, speedPropBase and the like
// must not be called, as they dereference it.
BlockFuncMove::BlockFuncMove(LoadTag tag)
    : BlockKindExport(tag)
{
}

BlockFuncMove::BlockFuncMove(const BlockFuncMove& other)
    : BlockKindExport(other)
{
    // Must precede the visit, which picks T from this block's own type.
    type_.copyFrom(other.type_);
    visitMoveType(type(), [&](auto zero) {
        using T = decltype(zero);
        // The cast is unchecked: it relies on the other block having a speed that matches its
        // type. Passing *this binds the copy to the new block.
        speed_ = std::make_unique<Prop<T>>(*this, static_cast<const Prop<T>&>(*other.speed_));
    });
}

std::unique_ptr<BlockFuncMove> BlockFuncMove::create(EnumConnectorType type)
{
    return std::make_unique<BlockFuncMove>(type);
}

const utils::HashedString& BlockFuncMove::staticFactoryName()
{
    static const utils::HashedString name("func_move");
    return name;
}

void BlockFuncMove::replaceSpeed(EnumConnectorType type, bool withValue)
{
    // Destroys the old property, so references taken earlier through speedProp or speedPropBase
    // dangle from here on.
    speed_.reset();
    visitMoveType(type, [&](auto zero) {
        using T = decltype(zero);
        speed_ = withValue ? std::make_unique<Prop<T>>(*this, zero) : std::make_unique<Prop<T>>(*this);
    });
}

template <typename T>
void BlockFuncMove::editSpeed(const boost::optional<T>& value)
{
    // The lookup is a dynamic_cast and gives null on a mismatch, so a float sent to a vec2 block
    // changes nothing.
    if (auto* speed = speedProp<T>()) {
        speed->edit(value);
    }
}

void BlockFuncMove::setSpeed(const boost::optional<float>& value)
{
    editSpeed(value);
}

void BlockFuncMove::setSpeed(const boost::optional<glm::vec2>& value)
{
    editSpeed(value);
}

void BlockFuncMove::setSpeed(const boost::optional<glm::vec3>& value)
{
    editSpeed(value);
}

void BlockFuncMove::setSpeedExternal(bool external)
{
    if (speed_->isExternal() != external) {
        speed_->setExternal(external);
        touch(true);
    }
}

void BlockFuncMove::updateConnectors()
{
    const EnumConnectorType t = type();
    std::vector<Connector> connectors{inputConnector(t, InputKey)};
    // The null test covers a block made for loading, which then gets just its input and output.
    if (speed_ && speed_->isExternal()) {
        connectors.push_back(inputConnector(t, SpeedKey));
    }
    connectors.push_back(outputConnector(t, OutputKey));
    setConnectors(std::move(connectors));
}

void BlockFuncMove::syncReflection(const ReflectionSources& sources)
{
    BlockFunc::syncReflection(sources);
    const EnumConnectorType before = type();
    mergeReflectedProp(*this, sources, &BlockFuncMove::type_);
    const EnumConnectorType merged = type();
    // The old speed can't hold values of the new type. Its replacement starts without a value, so
    // that the test after the merge can tell whether a source supplied one.
    if (merged != before) {
        replaceSpeed(merged, false);
    }
    visitMoveType(merged, [&](auto zero) {
        using T = decltype(zero);
        // A source of another kind or of another type takes no part in the speed.
        const auto speed = [merged](const Block* source) -> const PropBaseTyped<T>* {
            // A null source also ends up as null here, since dynamic_cast passes null through.
            const auto* block = dynamic_cast<const BlockFuncMove*>(source);
            return block && block->type() == merged ? block->speedProp<T>() : nullptr;
        };
        auto& own = *speedProp<T>();
        mergeReflectedProp<T>(own, {speed(sources.systemSource), speed(sources.emitterSource),
                                    speed(sources.directSource)});
        // A float block whose sources turn it into vec2, with no speed coming from them, ends with
        // (0, 0).
        if (!own.hasValue()) {
            own.setDefault(zero);
        }
    });
}

std::unique_ptr<Block> BlockFuncMove::clone() const
{
    return std::make_unique<BlockFuncMove>(*this);
}

void BlockFuncMove::saveBody(Sl::Saver& saver) const
{
    BlockFunc::saveBody(saver);
    Sl::SaverGroup group("func_move", saver, 0);
    // The type is written ahead of the speed because loading needs it to know which kind of speed
    // to read.
    type_.save("type", saver);
    visitMoveType(type(), [&](auto zero) { speedProp<decltype(zero)>()->save("speed", saver); });
}

void BlockFuncMove::loadBody(Sl::Loader& loader)
{
    BlockFunc::loadBody(loader);
    Sl::LoaderGroup group(loader, 0);
    type_.load(loader);
    // Both stored values are checked, even a default hidden by an override: default Quat with
    // override Vec2 is refused. The check must come before the visits below, which would treat an
    // unknown type as vec3.
    if (!isMoveType(type_.defaultValue()) || (type_.overrideValue() && !isMoveType(*type_.overrideValue()))) {
        throw Sl::CorruptedDataException();
    }
    // Made without a value, as the load that follows fills it.
    replaceSpeed(type(), false);
    visitMoveType(type(), [&](auto zero) { speedProp<decltype(zero)>()->load(loader); });
}

} // namespace Plm
