/*
 * Keeps a list of steps, each with its own type, shift and rotation, beside the start values and a
 * step count property. The count and the list have to agree: setNumOpers and syncReflection settle
 * the count first and then resize the list, and loadBody rebuilds the list from the count it has
 * just read. The list in turn decides the step inputs and the operations given to the export
 * chain, so the setters for count and type rebuild the connectors before they touch the block.
 */
#include "particle_layout_model/blocks/func/block_func_transform3.h"

#include "particle_layout_model/blocks/block_kind_impl.h"
#include "particle_layout_model/export/export_chain_builder.h"
#include "particle_layout_model/reflection/reflection_sources.h"

#include "serializer/loader.h"
#include "serializer/saver.h"

namespace Plm {

namespace {

const glm::quat Identity(1.0f, 0.0f, 0.0f, 0.0f);

} // namespace

BlockFuncTransform3::Oper::Oper(PropsOwner& owner)
    : type(owner)
    , shift(owner)
    , rotation(owner)
{
}

// Both values are filled in whatever the type, so a step switched to the other type later already
// has a neutral value there.
BlockFuncTransform3::Oper::Oper(PropsOwner& owner, EnumOperType type)
    : type(owner, type)
    , shift(owner, glm::vec3(0.0f))
    , rotation(owner, Identity)
{
}

// The properties are registered with the new owner, not with the block that other belongs to.
BlockFuncTransform3::Oper::Oper(PropsOwner& owner, const Oper& other)
    : type(owner, other.type)
    , shift(owner, other.shift)
    , rotation(owner, other.rotation)
{
}

const auto& BlockFuncTransform3::propList()
{
    using B = BlockFuncTransform3;
    static const PropList list(propField("start_pos", &B::startPos_, glm::vec3(0.0f)),
                               propField("start_rot", &B::startRot_, Identity),
                               propField("num_opers", &B::numOpers_, 1u));
    return list;
}

BlockFuncTransform3::BlockFuncTransform3()
{
    propList().initialise(*this);
    // Matches the default count of 1, and is the same step resizeOpers would add to an empty list.
    opers_.push_back(std::make_unique<Oper>(*this, EnumOperType::Rotation));
    updateConnectors();
}

BlockFuncTransform3::BlockFuncTransform3(const BlockFuncTransform3& other)
    : BlockKind(other)
{
    copyKind(other);
    // The steps are outside the property list and held by unique_ptr, so each is duplicated into a
    // new Oper bound to this block.
    for (const auto& oper : other.opers_) {
        opers_.push_back(std::make_unique<Oper>(*this, *oper));
    }
}

bool BlockFuncTransform3::hasShiftOper() const
{
    for (const auto& oper : opers_) {
        if (oper->isShift()) {
            return true;
        }
    }
    return false;
}

bool BlockFuncTransform3::hasRotationOper() const
{
    for (const auto& oper : opers_) {
        if (!oper->isShift()) {
            return true;
        }
    }
    return false;
}

// Looks only at the steps after i, not at step i itself: for Shift, Rotation, Rotation it is true
// for index 1 as well as 0.
bool BlockFuncTransform3::isLastShiftOper(unsigned int i) const
{
    for (size_t j = size_t{i} + 1; j < opers_.size(); ++j) {
        if (opers_[j]->isShift()) {
            return false;
        }
    }
    return true;
}

bool BlockFuncTransform3::isLastRotationOper(unsigned int i) const
{
    for (size_t j = size_t{i} + 1; j < opers_.size(); ++j) {
        if (!opers_[j]->isShift()) {
            return false;
        }
    }
    return true;
}

void BlockFuncTransform3::setNumOpers(const boost::optional<unsigned int>& value)
{
    numOpers_.setOverride(value);
    // Uses the effective value, since clearing the override leaves no number in the argument. The
    // list must be resized before updateConnectors walks it.
    resizeOpers(numOpers_.value());
    updateConnectors();
    touch(true);
}

void BlockFuncTransform3::setOperType(unsigned int i, const boost::optional<EnumOperType>& value)
{
    opers_[i]->type.setOverride(value);
    // The type selects which of the step's two external flags counts. A step with just its shift
    // external loses its input on becoming a rotation, and regains it when switched back.
    updateConnectors();
    touch(true);
}

void BlockFuncTransform3::setStartRotExternal(bool external)
{
    startRot_.setExternal(external);
    touch(true);
}

void BlockFuncTransform3::setOperShiftExternal(unsigned int i, bool external)
{
    opers_[i]->shift.setExternal(external);
    touch(true);
}

std::unique_ptr<PropChanger<BlockFuncTransform3::EnumOperType>> BlockFuncTransform3::operTypeChanger(unsigned int i)
{
    // The callback holds this block and an index, so the block must outlive the changer and step i
    // must still exist when it runs. Going through setOperType keeps the connectors in line with
    // the type.
    return makePropChanger(opers_[i]->type, [this, i](const boost::optional<EnumOperType>& v) { setOperType(i, v); });
}

std::unique_ptr<PropChanger<glm::vec3>> BlockFuncTransform3::operShiftChanger(unsigned int i)
{
    return makePropChanger(opers_[i]->shift, [this, i](const boost::optional<glm::vec3>& v) { setOperShift(i, v); });
}

std::unique_ptr<PropChanger<glm::quat>> BlockFuncTransform3::operRotationChanger(unsigned int i)
{
    return makePropChanger(opers_[i]->rotation,
                           [this, i](const boost::optional<glm::quat>& v) { setOperRotation(i, v); });
}

// Growing a lone Rotation to 4 gives Rotation, Shift, Rotation, Shift. Steps cut off are destroyed
// with their values, so shrinking and growing again brings back defaults.
void BlockFuncTransform3::resizeOpers(unsigned int count)
{
    if (opers_.size() > count) {
        opers_.resize(count);
    }
    // An empty list continues as if its last step were a shift.
    bool lastIsShift = opers_.empty() || opers_.back()->isShift();
    while (opers_.size() < count) {
        opers_.push_back(std::make_unique<Oper>(*this, lastIsShift ? EnumOperType::Rotation : EnumOperType::Shift));
        lastIsShift = !lastIsShift;
    }
}

void BlockFuncTransform3::updateConnectors()
{
    std::vector<Connector> connectors{outputConnector(EnumConnectorType::Vec3, PositionKey),
                                      outputConnector(EnumConnectorType::Quat, RotationKey)};
    if (startPos_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Vec3, StartPosKey));
    }
    if (startRot_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Quat, StartRotKey));
    }
    for (size_t i = 0; i < opers_.size(); ++i) {
        const Oper& oper = *opers_[i];
        // The key follows the step's index, whether or not earlier steps have inputs: step 2 uses
        // key 12 even if it is the only external one.
        const int32_t key = FirstOperKey + static_cast<int32_t>(i);
        if (oper.isShift()) {
            if (oper.shift.isExternal()) {
                connectors.push_back(inputConnector(EnumConnectorType::Vec3, key));
            }
        } else if (oper.rotation.isExternal()) {
            connectors.push_back(inputConnector(EnumConnectorType::Quat, key));
        }
    }
    setConnectors(std::move(connectors));
}

void BlockFuncTransform3::addOperations(ExportChainBuilder& builder) const
{
    // A kind of step that never occurs leaves its start value without an operation, so a store is
    // added for it. A single rotation step gives operations 0 and 10; a shift followed by a
    // rotation gives just 10 and 11.
    if (!hasShiftOper()) {
        builder.addOperation(*this, PositionStoreOperation);
    }
    if (!hasRotationOper()) {
        builder.addOperation(*this, RotationStoreOperation);
    }
    for (unsigned int i = 0; i < numOpers(); ++i) {
        builder.addOperation(*this, FirstStepOperation + i);
    }
}

void BlockFuncTransform3::syncReflection(const ReflectionSources& sources)
{
    BlockFunc::syncReflection(sources);
    mergeReflectedProps(*this, sources, propList());
    // The count has just been merged, so the list is resized before the loop below merges into its
    // steps.
    resizeOpers(numOpers_.value());
    // A source of another kind, or one with fewer steps, takes no part in step j.
    const auto oper = [](const Block* source, size_t j) -> const Oper* {
        const auto* block = dynamic_cast<const BlockFuncTransform3*>(source);
        return block && j < block->opers_.size() ? block->opers_[j].get() : nullptr;
    };
    for (size_t j = 0; j < opers_.size(); ++j) {
        const Oper* a = oper(sources.systemSource, j);
        const Oper* b = oper(sources.emitterSource, j);
        const Oper* c = oper(sources.directSource, j);
        Oper& target = *opers_[j];
        // Missing steps are passed as null, so the order system, emitter, direct is the same for
        // each property.
        mergeReflectedProp<EnumOperType>(target.type, {a ? &a->type : nullptr, b ? &b->type : nullptr,
                                                       c ? &c->type : nullptr});
        mergeReflectedProp<glm::vec3>(target.shift, {a ? &a->shift : nullptr, b ? &b->shift : nullptr,
                                                     c ? &c->shift : nullptr});
        mergeReflectedProp<glm::quat>(target.rotation, {a ? &a->rotation : nullptr, b ? &b->rotation : nullptr,
                                                        c ? &c->rotation : nullptr});
    }
}

void BlockFuncTransform3::saveBody(Sl::Saver& saver) const
{
    BlockFunc::saveBody(saver);
    Sl::SaverGroup group(KindName, saver, 0);
    propList().save(*this, saver);
    for (const auto& oper : opers_) {
        {
            // The group closes with this inner scope, before the step's values are written, so it
            // stays empty and the values follow it. loadBody opens and closes a group at the same
            // point.
            Sl::SaverGroup empty("oper", saver, 0);
        }
        oper->type.save("type", saver);
        oper->shift.save("shift", saver);
        oper->rotation.save("rotation", saver);
    }
}

void BlockFuncTransform3::loadBody(Sl::Loader& loader)
{
    BlockFunc::loadBody(loader);
    Sl::LoaderGroup group(loader, 0);
    propList().load(*this, loader);
    // Drops the steps the block already had, such as the constructor's default one, so that only
    // loaded steps remain.
    opers_.clear();
    for (unsigned int i = 0; i < numOpers_.value(); ++i) {
        {
            Sl::LoaderGroup empty(loader, 0);
        }
        auto oper = std::make_unique<Oper>(*this);
        // The reads must keep saveBody's order: type, shift, rotation. Both values are stored for
        // each step, whatever its type.
        oper->type.load(loader);
        oper->shift.load(loader);
        oper->rotation.load(loader);
        opers_.push_back(std::move(oper));
    }
}

template class BlockKind<BlockFuncTransform3, BlockFunc>;

} // namespace Plm
