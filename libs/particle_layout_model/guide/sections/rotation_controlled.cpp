/*
 * Drives the rotation of quads from an angle parameter, with an optional change part that adds to
 * the angle or turns it. In faced mode the resulting angle is linked straight into the quads; in
 * free mode a rotation axis block combines an angle with an axis part and feeds the quads.
 * Switching the change type or the axis type stores the old part's body in a cache and removes its
 * blocks, so a later switch back restores the settings with new blocks. The angle block comes
 * first in every build, since change parts depend on it.
 */
#include "particle_layout_model/guide/sections/rotation_controlled.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/func/block_func_rotation_axis.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/core/guide_blocks.h"
#include "particle_layout_model/guide/sections/rotation_axis_random.h"
#include "particle_layout_model/guide/sections/rotation_change_graph.h"
#include "particle_layout_model/guide/sections/rotation_change_none.h"
#include "particle_layout_model/guide/sections/rotation_change_steady.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/point.h"
#include "particle_layout_model/guide/values/value_defaults.h"
#include "particle_layout_model/guide/values/value_factory.h"
#include "particle_layout_model/props/prop_changer.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

#include <type_traits>
#include <utility>

namespace Plm::Eg {

namespace {

// Written by save; loadBody compares the version it reads with the revisions below to know which
// fields are present.
constexpr uint32_t ControlledRevision = 3;
constexpr uint32_t AxisIdRevision = 0;
// The first stored revisions with the value list, with the axis id flag and with the caches.
constexpr uint32_t MultiValueRevision = 2;
constexpr uint32_t AxisIdFlagRevision = 1;
constexpr uint32_t CachesRevision = 3;

constexpr int AngleLevel = 6;
constexpr int AxisLevel = 10;

using AngleParam = RotationControlled::AngleParam;

// Calls make with a null pointer of the change part class of the change type (none for types
// outside the table).
template <typename Make>
std::unique_ptr<RotationControlledBase> forChange(int32_t type, Make&& make)
{
    // The null pointer only carries the class to the generic lambda, which takes the type from it
    // and never dereferences it.
    switch (type) {
    case RotationControlledBase::SteadyType:
        return make(static_cast<RotationChangeSteady*>(nullptr));
    case RotationControlledBase::GraphType:
        return make(static_cast<RotationChangeGraph*>(nullptr));
    default:
        return make(static_cast<RotationChangeNone*>(nullptr));
    }
}

// A change part of class Part made from args for the owner; the none part stores and builds
// nothing, so it takes none of them.
template <typename Part, typename... Args>
std::unique_ptr<Part> makeChangePart(EmitterGuide& guide, RotationControlled& owner, Args&&... args)
{
    // Has to be decided at compile time: the none part has no constructor taking an owner, so an
    // ordinary if would not compile.
    if constexpr (std::is_same_v<Part, RotationChangeNone>) {
        return std::make_unique<RotationChangeNone>(guide);
    } else {
        return std::make_unique<Part>(guide, owner, std::forward<Args>(args)...);
    }
}

// Sets the defaults of the starting angle, a fixed 0 within 0 to 360, and binds the value to the
// init of the angle parameter.
std::unique_ptr<ValueFactory> makeAngleFactory(EmitterGuide& guide, const RotationControlled& owner)
{
    auto factory = ValueFactory::make(guide, AngleLevel, ValueKind::Fixed, glm::vec3(0.0f), sameRanges(0.0f, 360.0f),
                                      sameCurves(linearCurve(-180.0f, 180.0f)), straightPath());
    const RotationControlled* section = &owner;
    EmitterGuide* g = &guide;
    // The id is read on each call, because the angle block is made after this factory and made
    // again by loadAndRebuild.
    factory->setBinding([section] { return section->angleBlockId(); }, AngleParam::InitKey,
                        [g, section]() -> std::unique_ptr<PropChangerBase> {
                            AngleParam* param = findBlock<AngleParam>(*g, section->angleBlockId());
                            if (!param) {
                                return nullptr;
                            }
                            return makePropChanger(param->initProp(), *param, &AngleParam::setInit);
                        });
    return factory;
}

std::unique_ptr<ValueFactory> makeAxisFactory(EmitterGuide& guide)
{
    // The default axis is (0, 0, 1). The three curves are constant at 0, 0 and 1, so a change to a
    // curve kind begins with the same axis.
    auto factory =
        ValueFactory::make(guide, AxisLevel, ValueKind::Fixed, glm::vec3(0.0f, 0.0f, 1.0f), sameRanges(-1.0f, 1.0f),
                           {linearCurve(0.0f, 0.0f), linearCurve(0.0f, 0.0f), linearCurve(1.0f, 1.0f)}, straightPath());
    factory->setName("Rot. axis", true);
    return factory;
}

} // namespace

RotationControlled::RotationControlled(EmitterGuide& guide, SyncTag)
    : ReflectableBase(guide)
{
    // The other constructors delegate to this one, so the factory exists before a value is made or
    // loaded.
    angleFactory_ = makeAngleFactory(guide, *this);
}

RotationControlled::RotationControlled(EmitterGuide& guide, RestoreTag)
    : RotationControlled(guide, SyncTag{})
{
}

RotationControlled::RotationControlled(EmitterGuide& guide)
    : RotationControlled(guide, SyncTag{})
{
    valid_ = true;
    // Precedes the value, whose binding looks up the angle parameter by the id set here.
    createAngleBlock();
    angleValue_ = std::make_unique<MultiValue>(guide, *angleFactory_, 1);
    applyQuadsSettings();
    changePart_ = std::make_unique<RotationChangeNone>(guide);
}

RotationControlled::RotationControlled(EmitterGuide& guide, Sl::Loader& loader)
    : RotationControlled(guide, SyncTag{})
{
    // Keeps the block ids as stored; loadAndRebuild is the path that makes new blocks.
    loadBody(loader);
}

RotationControlled::~RotationControlled() = default;

void RotationControlled::createAngleBlock()
{
    auto angle = AngleParam::create();
    angle->setInitExternal(true);
    angle->setName(std::string("Angle"));
    // Added but not placed; writeToEmitter places the parameter.
    angleBlockId_ = addBlock(guide(), std::move(angle));
}

void RotationControlled::applyQuadsSettings()
{
    if (BlockConstructQuads* quads = quadsBlock(guide())) {
        quads->setRotationType(mode_ == FreeMode ? Ps::EnumConstructorQuadsRotationOp::Free
                                                 : Ps::EnumConstructorQuadsRotationOp::Faced);
        // Set in free mode as well: setMode later changes only the rotation type, and
        // readFromEmitter requires this flag in faced mode.
        quads->setFacedRotationExternal(true);
    }
}

// The output of the angle parameter itself, before a graph change is added; the change parts link
// from it. Gives none when the block is missing.
boost::optional<ConnectorRef> RotationControlled::angleOutput() const
{
    const AngleParam* angle = findBlock<AngleParam>(guide(), angleBlockId_);
    return angle ? angle->findConnectorRef(AngleParam::OutputKey) : boost::none;
}

BlockFuncRotationAxis* RotationControlled::axisBlock() const
{
    // The id is optional because only free mode has an axis block.
    return axisBlockId_ ? findBlock<BlockFuncRotationAxis>(guide(), *axisBlockId_) : nullptr;
}

std::unique_ptr<RotationControlledBase> RotationControlled::createChangePart(int32_t type)
{
    return forChange(type, [this](auto* part) -> std::unique_ptr<RotationControlledBase> {
        using Part = std::remove_pointer_t<decltype(part)>;
        return makeChangePart<Part>(guide(), *this);
    });
}

std::unique_ptr<RotationControlledBase> RotationControlled::restoreChangePart(int32_t type, Sl::Loader& loader)
{
    return forChange(type, [this, &loader](auto* part) -> std::unique_ptr<RotationControlledBase> {
        using Part = std::remove_pointer_t<decltype(part)>;
        // Made as an empty part, which loadAndRebuild then fills and gives new blocks; the earlier
        // ones were removed when the part was cached.
        std::unique_ptr<Part> restored = makeChangePart<Part>(guide(), *this, RestoreTag{});
        restored->loadAndRebuild(loader);
        return restored;
    });
}

std::unique_ptr<RotationControlledBase> RotationControlled::loadChangePart(int32_t type, Sl::Loader& loader)
{
    return forChange(type, [this, &loader](auto* part) -> std::unique_ptr<RotationControlledBase> {
        using Part = std::remove_pointer_t<decltype(part)>;
        // Reads the part with its stored ids and makes no blocks of its own; rebuildBlocks can
        // follow.
        return makeChangePart<Part>(guide(), *this, loader);
    });
}

void RotationControlled::createAxisBlock()
{
    auto axis = std::make_unique<BlockFuncRotationAxis>();
    // Both inputs come from links: the axis from the axis part, the angle from the angle
    // parameter.
    axis->setAxisExternal(true);
    axis->setAngleExternal(true);
    axisBlockId_ = addPlacedBlock(guide(), std::move(axis));
}

void RotationControlled::removeAxisBlock()
{
    if (axisBlockId_) {
        removeBlock<BlockFuncRotationAxis>(guide(), *axisBlockId_);
    }
    // Cleared as well as removed, since save writes whether an id is set.
    axisBlockId_.reset();
}

// Overwrites axisPart_ and the axis block id without removing earlier blocks, so callers must have
// taken those away first.
void RotationControlled::createAxisPart()
{
    if (axisType_ == RandomAxis) {
        axisPart_ = RotationAxisRandom::create(guide());
    } else {
        axisPart_ = Point::create(guide(), makeAxisFactory(guide()));
    }
    createAxisBlock();
}

// Returns false when the cache does not restore the kind; the caller then creates a default part.
bool RotationControlled::restoreAxisPart()
{
    const bool restored = axisCache_.restoreKind(static_cast<uint32_t>(axisType_), guide(), [this](Sl::Loader& loader) {
        if (axisType_ == RandomAxis) {
            auto random = std::make_unique<RotationAxisRandom>(guide(), RestoreTag{});
            random->loadAndRebuild(loader);
            axisPart_ = std::move(random);
        } else {
            auto point = std::make_unique<Point>(guide(), loader, makeAxisFactory(guide()));
            // Loading a point brings back its values only, so their blocks are made here, whereas
            // the random part does both in loadAndRebuild.
            if (MultiValue* values = point->values()) {
                values->createBlocks();
            }
            axisPart_ = std::move(point);
        }
    });
    if (restored) {
        // The axis block is not in the cached body, which covers only the axis part, so each
        // restore needs a new one.
        createAxisBlock();
    }
    return restored;
}

bool RotationControlled::setMode(int32_t mode)
{
    if (!valid_ || mode == mode_) {
        return false;
    }
    // Held until the method returns, so that the removals and additions below count as one change.
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    // Leaving free mode. The axis part goes without being cached, so a return to free mode starts
    // from the default of the current axis type.
    if (mode_ == FreeMode) {
        if (axisPart_) {
            axisPart_->removeBlocks();
        }
        axisPart_.reset();
        removeAxisBlock();
    }
    mode_ = mode;
    if (BlockConstructQuads* quads = quadsBlock(guide())) {
        quads->setRotationType(mode_ == FreeMode ? Ps::EnumConstructorQuadsRotationOp::Free
                                                 : Ps::EnumConstructorQuadsRotationOp::Faced);
    }
    // Runs after the old axis blocks are gone and mode_ is set; faced mode needs no axis part.
    if (mode_ == FreeMode) {
        createAxisPart();
    }
    return true;
}

bool RotationControlled::setType(int32_t type)
{
    if (!valid_ || type == type_) {
        return false;
    }
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    if (mode_ == FacedMode) {
        // The quads' angle input is linked anew from the new kind's output.
        const BlockConstructQuads* quads = quadsBlock(guide());
        const boost::optional<ConnectorRef> input =
            quads ? quads->findConnectorRef(BlockConstructQuads::FacedRotationKey) : boost::none;
        // Must be asked before type_ and changePart_ change below, because it depends on both and
        // the old link starts at the old output.
        const boost::optional<ConnectorRef> output = outputConnector();
        if (quads && quads->isFacedRotationExternal() && input && output) {
            const boost::optional<uint32_t> index = guide().emitter().findLinkIndex(*input);
            // Only a link that starts at this section's own output is taken off; one from another
            // source stays.
            if (index && guide().emitter().linkAt(*index) == Link{*output, *input}) {
                guide().emitter().removeLinksAt(*input);
            }
        }
    }
    if (changePart_) {
        // Saved before removeBlocks, so the cached body describes the part as it stood with its
        // blocks.
        changeCache_.cacheKind(static_cast<uint32_t>(type_), *changePart_);
        changePart_->removeBlocks();
    }
    type_ = type;
    std::unique_ptr<RotationControlledBase> next;
    // The none type skips the cache, as it has nothing stored. For steady and graph, a successful
    // restore fills next; otherwise a default part is created. Going from steady to graph and back
    // thus brings back the earlier speed.
    const bool restored = (type == RotationControlledBase::SteadyType || type == RotationControlledBase::GraphType) &&
        changeCache_.restoreKind(static_cast<uint32_t>(type), guide(),
                                 [&](Sl::Loader& loader) { next = restoreChangePart(type, loader); });
    if (!restored) {
        next = createChangePart(type);
    }
    changePart_ = std::move(next);
    return true;
}

bool RotationControlled::setAxisType(int32_t axisType)
{
    // Only free mode has an axis part to cache and replace.
    if (!valid_ || axisType == axisType_ || mode_ != FreeMode) {
        return false;
    }
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    if (axisPart_) {
        // Filed under the old axis type, so axisType_ must not change before this.
        axisCache_.cacheKind(static_cast<uint32_t>(axisType_), *axisPart_);
        axisPart_->removeBlocks();
        axisPart_.reset();
    }
    removeAxisBlock();
    // Set before the restore, because both restoreAxisPart and createAxisPart choose the class and
    // the cache entry by it.
    axisType_ = axisType;
    if (!restoreAxisPart()) {
        createAxisPart();
    }
    return true;
}

void RotationControlled::loadAndRebuild(Sl::Loader& loader)
{
    loadBody(loader);
    // Replaces the stored angle id with a new block's, ahead of the change part, since a steady
    // change builds its updater from this block.
    createAngleBlock();
    if (angleValue_) {
        angleValue_->createBlocks();
    }
    applyQuadsSettings();
    if (changePart_) {
        changePart_->rebuildBlocks();
    }
    // The axis part is read again from its own body, with fresh blocks and a new axis block.
    if (mode_ == FreeMode && axisPart_) {
        // restoreAxisPart reads from axisCache_, so a temporary cache holding just the current
        // part takes its place for the call. The second swap brings the real cache back with its
        // entries unchanged.
        KindCache single;
        single.cacheKind(static_cast<uint32_t>(axisType_), *axisPart_);
        std::swap(single, axisCache_);
        restoreAxisPart();
        std::swap(single, axisCache_);
    }
}

void RotationControlled::loadBody(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, ControlledRevision);
    const uint32_t r = group.version;
    // Fields follow in the order of save. The mode comes early because it decides further down
    // whether an axis part is present in the stream.
    loader.readBool(&valid_);
    uint8_t mode = 0;
    loader.readUInt8(&mode);
    mode_ = mode;
    Sl::loadUuid(loader, angleBlockId_);
    angleValue_ = loadMultiValue(*angleFactory_, loader, r >= MultiValueRevision);
    uint8_t type = 0;
    loader.readUInt8(&type);
    type_ = type;
    changePart_ = loadChangePart(type_, loader);
    uint8_t axisType = 0;
    loader.readUInt8(&axisType);
    // Any number other than RandomAxis is taken as CustomAxis, so axisType_ ends up as one of the
    // two.
    axisType_ = axisType == RandomAxis ? RandomAxis : CustomAxis;
    // Clears what an earlier state left, as a body stored in faced mode has no axis data to
    // replace it.
    axisPart_.reset();
    axisBlockId_.reset();
    if (mode_ == FreeMode) {
        if (axisType_ == RandomAxis) {
            axisPart_ = std::make_unique<RotationAxisRandom>(guide(), loader);
        } else {
            axisPart_ = std::make_unique<Point>(guide(), loader, makeAxisFactory(guide()));
        }
        boost::uuids::uuid id{};
        // Revision 0 stores a bare axis id; from revision 1 on a nested group holds a flag and the
        // id only if the flag is set. A body of revision 2 therefore has the flag but no caches,
        // which begin with 3.
        if (r >= AxisIdFlagRevision) {
            Sl::LoaderGroup axisGroup(loader, AxisIdRevision);
            bool set = false;
            loader.readBool(&set);
            if (set) {
                Sl::loadUuid(loader, id);
                axisBlockId_ = id;
            }
        } else {
            Sl::loadUuid(loader, id);
            axisBlockId_ = id;
        }
    }
    // Emptied first, so a body from before the caches does not keep entries of the previous state.
    changeCache_.clear();
    axisCache_.clear();
    if (r >= CachesRevision) {
        changeCache_.load(loader);
        axisCache_.load(loader);
    }
}

void RotationControlled::readFromEmitter()
{
    // Each early return below leaves the section invalid; a part that fails its own check makes
    // the whole fail.
    valid_ = false;
    if (!angleValue_ || !changePart_) {
        return;
    }
    angleValue_->readFromEmitter();
    if (!angleValue_->isValid()) {
        return;
    }
    // Comes after the angle value, and must refresh the part before outputConnector is used below,
    // since a graph change gives no output while invalid.
    changePart_->readFromEmitter();
    if (!changePart_->isValid()) {
        return;
    }
    if (mode_ == FreeMode) {
        if (!axisPart_) {
            return;
        }
        axisPart_->readFromEmitter();
        if (!axisPart_->isValid()) {
            return;
        }
    }
    const AngleParam* angle = findBlock<AngleParam>(guide(), angleBlockId_);
    const BlockConstructQuads* quads = quadsBlock(guide());
    if (!angle || !quads) {
        return;
    }
    if (mode_ == FacedMode) {
        // Faced mode needs the matching rotation type, an external angle input, and a link into it
        // from the output of the current change type.
        valid_ = quads->rotationType() == Ps::EnumConstructorQuadsRotationOp::Faced &&
            quads->isFacedRotationExternal() && linkedInto(guide(), outputConnector(), quads,
                                                           BlockConstructQuads::FacedRotationKey);
        return;
    }
    const BlockFuncRotationAxis* axis = axisBlock();
    if (!axis || !axis->isAngleExternal()) {
        return;
    }
    // Free mode needs three links: angle to axis block, axis part to axis block, and axis block to
    // quads. The rotation type of the quads is not compared here.
    valid_ = guide().emitter().findLinkIndexBetween(*angle, AngleParam::OutputKey, *axis,
                                                     BlockFuncRotationAxis::AngleKey) &&
        linkedInto(guide(), axisPart_->outputConnector(), axis, BlockFuncRotationAxis::AxisKey) &&
        linkedInto(guide(), axis->findConnectorRef(BlockFuncRotationAxis::OutputKey), quads,
                   BlockConstructQuads::FreeRotationKey);
}

void RotationControlled::writeToEmitter()
{
    if (!valid_) {
        return;
    }
    // The parameter is placed first; the value and the parts then write their own blocks, and the
    // links between them come last.
    guide().placeParamBlock(angleBlockId_);
    if (angleValue_) {
        angleValue_->writeToEmitter();
    }
    if (changePart_) {
        changePart_->writeToEmitter();
    }
    if (mode_ == FreeMode && axisPart_) {
        axisPart_->writeToEmitter();
    }
    const AngleParam* angle = findBlock<AngleParam>(guide(), angleBlockId_);
    const BlockConstructQuads* quads = quadsBlock(guide());
    if (mode_ == FreeMode) {
        const BlockFuncRotationAxis* axis = axisBlock();
        // Without the axis block there is nothing to link the angle or the axis into, so the quads
        // stay as they are.
        if (!axis) {
            return;
        }
        if (angle) {
            linkInto(guide(), angle->findConnectorRef(AngleParam::OutputKey), axis, BlockFuncRotationAxis::AngleKey);
        }
        if (axisPart_) {
            linkInto(guide(), axisPart_->outputConnector(), axis, BlockFuncRotationAxis::AxisKey);
        }
        linkInto(guide(), axis->findConnectorRef(BlockFuncRotationAxis::OutputKey), quads,
                 BlockConstructQuads::FreeRotationKey);
        return;
    }
    // Faced mode links the final angle: the expression's output for a graph change, otherwise that
    // of the angle parameter.
    linkInto(guide(), outputConnector(), quads, BlockConstructQuads::FacedRotationKey);
}

void RotationControlled::removeBlocks()
{
    // The axis block and axis part exist in free mode only.
    if (mode_ == FreeMode) {
        removeAxisBlock();
        if (axisPart_) {
            axisPart_->removeBlocks();
        }
    }
    removeBlock<AngleParam>(guide(), angleBlockId_);
    if (angleValue_) {
        angleValue_->removeBlocks();
    }
    if (changePart_) {
        changePart_->removeBlocks();
    }
}

boost::optional<ConnectorRef> RotationControlled::outputConnector() const
{
    // A steady change also ends at the angle parameter, since its updater writes there; only a
    // graph change leads to another block.
    if (type_ != RotationControlledBase::NoneType && changePart_) {
        return changePart_->outputConnector();
    }
    return angleOutput();
}

void RotationControlled::save(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, ControlledRevision);
    saver.writeBool(nullptr, valid_);
    // Stored in one byte, as are both types below, so these numbers must stay within 0 to 255.
    saver.writeUInt8(nullptr, static_cast<uint8_t>(mode_));
    Sl::saveUuid(nullptr, saver, angleBlockId_);
    angleValue_->save(saver);
    saver.writeUInt8(nullptr, static_cast<uint8_t>(type_));
    changePart_->save(saver);
    saver.writeUInt8(nullptr, static_cast<uint8_t>(axisType_));
    // loadBody reads the axis data under the same condition; writing it in faced mode would shift
    // every field after it.
    if (mode_ == FreeMode) {
        axisPart_->save(saver);
        // A nested group with its own revision, holding whether an axis id is set and then the id
        // itself.
        Sl::SaverGroup axisGroup(saver, AxisIdRevision);
        saver.writeBool(nullptr, axisBlockId_.has_value());
        if (axisBlockId_) {
            Sl::saveUuid(nullptr, saver, *axisBlockId_);
        }
    }
    // Both caches close the body, the change cache first, as loadBody expects.
    changeCache_.save(saver);
    axisCache_.save(saver);
}

void RotationControlled::syncReflection(const Base& source)
{
    const auto& other = static_cast<const RotationControlled&>(source);
    valid_ = other.valid_;
    mode_ = other.mode_;
    if (valid_) {
        angleBlockId_ = guide().counterpartBlockId(other.guide(), other.angleBlockId_);
        // The axis id is optional in the source too; with none there, or with an invalid source,
        // it is cleared here. The angle id, by contrast, keeps its value for an invalid source.
        if (other.axisBlockId_) {
            axisBlockId_ = guide().counterpartBlockId(other.guide(), *other.axisBlockId_);
        } else {
            axisBlockId_.reset();
        }
    } else {
        axisBlockId_.reset();
    }
    syncPart(angleValue_, other.angleValue_.get(), *angleFactory_);
    type_ = other.type_;
    syncPart(changePart_, other.changePart_.get(),
             [this](const RotationControlledBase& from) { return from.createEmpty(guide(), *this); });
    axisType_ = other.axisType_;
    syncPart(axisPart_, other.axisPart_.get(), guide());
    changeCache_.syncReflection(other.changeCache_);
    axisCache_.syncReflection(other.axisCache_);
}

void RotationControlled::forEachPart(const PartVisitor& visit) const
{
    visitParts(visit, angleValue_, changePart_, axisPart_);
}

void RotationControlled::clearBlockIds()
{
    angleBlockId_ = {};
    if (axisBlockId_) {
        // The optional stays set with an empty id, so it remains known that an axis block belonged
        // here.
        axisBlockId_ = boost::uuids::uuid{};
    }
    if (angleValue_) {
        angleValue_->clearBlockIds();
    }
    if (changePart_) {
        changePart_->clearBlockIds();
    }
    if (axisPart_) {
        axisPart_->clearBlockIds();
    }
}

std::unique_ptr<ReflectableBase> RotationControlled::createEmpty(EmitterGuide& guide) const
{
    // Has only the angle factory, with no value, parts or blocks; syncReflection fills in the
    // rest.
    return std::make_unique<RotationControlled>(guide, SyncTag{});
}

} // namespace Plm::Eg
