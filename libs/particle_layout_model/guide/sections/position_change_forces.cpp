/*
 * Moves particles with one force-move block, fed by the start position, the start velocity, an air
 * resistance and an ordered list of forces. Its moved position and new velocity go into two
 * updater blocks made from the matching parameter blocks. Blocks are remembered by id and looked
 * up at each use, so a lookup can come back empty. Changes to the force list resize the block's
 * inputs and cut their links; writeToEmitter links them again and readFromEmitter accepts only
 * exactly that wiring. The start velocity is borrowed from the section and handed back when the
 * blocks are removed.
 */
#include "particle_layout_model/guide/sections/position_change_forces.h"

#include "particle_layout_model/blocks/func/block_func_force_move.h"
#include "particle_layout_model/blocks/param/block_param_position.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/blocks/param/block_param_velocity.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/core/guide_blocks.h"
#include "particle_layout_model/guide/sections/noise_from_position.h"
#include "particle_layout_model/guide/sections/position_change.h"
#include "particle_layout_model/guide/sections/position_start.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/point.h"
#include "particle_layout_model/guide/values/value_defaults.h"
#include "particle_layout_model/guide/values/value_factory.h"
#include "particle_layout_model/guide/values/velocity_start.h"
#include "particle_layout_model/props/prop_changer.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

#include <typeinfo>

namespace Plm::Eg {

namespace {

using ForceMove = BlockFuncForceMove<glm::vec3>;

// Written by save and compared in loadBody; a change to the stored layout needs a higher number
// and a branch there for the older ones.
constexpr uint32_t ForcesRevision = 4;
constexpr uint32_t ListRevision = 0;
// The stored revisions: with a legacy velocity block below 3, a list revision from 1, the air
// resistance as one value from 2 and as a value list from 4.
constexpr uint32_t FirstWithoutLegacyVelocity = 3;
constexpr uint32_t FirstWithListRevision = 1;
constexpr uint32_t FirstWithAirValue = 2;
constexpr uint32_t FirstWithAirList = 4;

} // namespace

PositionChangeForces::PositionChangeForces(EmitterGuide& guide, PositionChange& section, SyncTag)
    : PositionChangeBase(guide)
    , section_(&section)
{
    // Needed even for an empty object, because syncReflection dereferences the factory to make the
    // air resistance.
    initAirResistanceFactory();
}

PositionChangeForces::PositionChangeForces(EmitterGuide& guide, PositionChange& section, RestoreTag)
    : PositionChangeForces(guide, section, SyncTag{})
{
    // Marks the kind valid and claims the start velocity, but makes no force-move or updater
    // block; the caller does that through createBlocks or loadAndRebuild.
    valid_ = true;
    forcesRevision_ = randomUuid();
    velocityStart_ = section.takeVelocityStart();
}

PositionChangeForces::PositionChangeForces(EmitterGuide& guide, PositionChange& section)
    : PositionChangeForces(guide, section, RestoreTag{})
{
    // The order matters: addForce sets the input count on the force-move block, so that block has
    // to exist first. It also relies on valid_, which the delegated constructor has set; otherwise
    // no first force would be added.
    createBlocks();
    airResistance_ = std::make_unique<MultiValue>(guide, *airResistanceFactory_, 1);
    addForce(DirectedForce);
}

PositionChangeForces::PositionChangeForces(EmitterGuide& guide, PositionChange& section, Sl::Loader& loader)
    : PositionChangeForces(guide, section, SyncTag{})
{
    loadBody(loader);
}

PositionChangeForces::~PositionChangeForces() = default;

void PositionChangeForces::initAirResistanceFactory()
{
    // Air resistance starts as a fixed zero on all three axes, with ranges and curves from 0.1 to
    // 3.
    auto factory = ValueFactory::make(guide(), 7, ValueKind::Fixed, glm::vec3(0.0f), sameRanges(0.1f, 3.0f),
                                      sameCurves(linearCurve(0.1f, 3.0f)), straightPath());
    factory->setName("Air resist.", true);
    const PositionChangeForces* kind = this;
    // The lambdas capture this object and ask for the id and block when called, so a new
    // forceMoveId_ needs no new binding. The factory must therefore not be used after this object
    // is gone.
    factory->setBinding([kind] { return kind->forceMoveId(); }, ForceMove::DragKey,
                        [kind]() -> std::unique_ptr<PropChangerBase> {
                            ForceMove* move = kind->forceMove();
                            if (!move) {
                                return nullptr;
                            }
                            return makePropChanger(move->dragProp(), *move, &ForceMove::setDrag);
                        });
    airResistanceFactory_ = std::move(factory);
}

std::unique_ptr<ValueFactory> PositionChangeForces::makeForceFactory() const
{
    // A new force is a fixed vector of 100 along y. Only y has an open range, from -200 to 200; x
    // and z range from 0 to 0. No property binding is set, as each force reaches the move block
    // through a link.
    auto factory = ValueFactory::make(
        guide(), 7, ValueKind::Fixed, glm::vec3(0.0f, 100.0f, 0.0f), {{{0.0f, 0.0f}, {-200.0f, 200.0f}, {0.0f, 0.0f}}},
        {linearCurve(-200.0f, 200.0f), linearCurve(-200.0f, -200.0f), linearCurve(0.0f, 0.0f)},
        linearPath({-200.0f, 200.0f}, {200.0f, 200.0f}));
    factory->setName("Force", false);
    return factory;
}

ForceMove* PositionChangeForces::forceMove() const
{
    return findBlock<ForceMove>(guide(), forceMoveId_);
}

BlockParamUserUpdater* PositionChangeForces::updater(const boost::uuids::uuid& id) const
{
    return findBlock<BlockParamUserUpdater>(guide(), id);
}

std::unique_ptr<BlockParamUserUpdater> PositionChangeForces::makeUpdater(const boost::uuids::uuid& paramId) const
{
    // An id that matches no user parameter block gives null, and the callers then add no updater.
    const auto* param = findBlock<const BlockParamUser>(guide(), paramId);
    return param ? std::make_unique<BlockParamUserUpdater>(*param) : nullptr;
}

void PositionChangeForces::createBlocks()
{
    const PositionStart* start = guide().positionStartConst();
    // The id is cleared first so that a missing parameter block leaves an empty id, not one from
    // an earlier build. The same goes for the velocity updater below, whose velocity block must
    // already exist when this method runs.
    positionUpdaterId_ = {};
    if (auto position = start ? makeUpdater(start->positionBlockId()) : nullptr) {
        positionUpdaterId_ = addBlock(guide(), std::move(position));
    }
    velocityUpdaterId_ = {};
    if (auto velocity = velocityStart_ ? makeUpdater(velocityStart_->velocityBlockId()) : nullptr) {
        velocityUpdaterId_ = addBlock(guide(), std::move(velocity));
    }
    forceMoveId_ = addPlacedBlock(guide(), ForceMove::create());
}

void PositionChangeForces::syncForceCount()
{
    // Brings the block's inputs in line with the list. Without a block there is nothing to adjust;
    // createBlocks followed by another call catches up.
    ForceMove* move = forceMove();
    if (!move) {
        return;
    }
    const auto count = static_cast<unsigned int>(forces_.size());
    move->setNumForces(count);
    for (unsigned int i = 0; i < move->numForces(); ++i) {
        // A force input must be external to be driven by a link; readFromEmitter rejects the kind
        // if one is not.
        if (!move->forceProp(i).isExternal()) {
            move->forceProp(i).setExternal(true);
        }
    }
    // The forces are linked anew in their order at the next write-back.
    for (unsigned int i = 0; i < move->numForces(); ++i) {
        // Inputs go by position in the list. When the first of three forces is removed, the former
        // entries 1 and 2 become 0 and 1, and links left in place would feed them from the wrong
        // forces.
        if (const boost::optional<ConnectorRef> input = move->findConnectorRef(ForceMove::FirstForceKey + i)) {
            guide().emitter().removeLinksAt(*input);
        }
    }
}

bool PositionChangeForces::addForce(int32_t kind)
{
    if (!valid_) {
        return false;
    }
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    Force force;
    // Any number other than TurbulenceForce adds a directed force.
    if (kind == TurbulenceForce) {
        force.kind = TurbulenceForce;
        force.part = std::make_unique<NoiseFromPosition>(guide());
    } else {
        force.kind = DirectedForce;
        force.part = Point::create(guide(), makeForceFactory());
    }
    forces_.push_back(std::move(force));
    syncForceCount();
    // A fresh id marks the list as changed, so that syncReflection rebuilds the copy's list
    // instead of pairing old entries with new ones.
    forcesRevision_ = randomUuid();
    return true;
}

bool PositionChangeForces::removeForce(size_t index)
{
    // An index outside the list removes nothing.
    if (!valid_ || index >= forces_.size()) {
        return false;
    }
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    // The part has to remove its blocks while it still exists; erasing the entry destroys it.
    forces_[index].part->removeBlocks();
    forces_.erase(forces_.begin() + static_cast<std::ptrdiff_t>(index));
    syncForceCount();
    forcesRevision_ = randomUuid();
    return true;
}

void PositionChangeForces::loadAndRebuild(Sl::Loader& loader)
{
    // This start velocity was claimed by the constructor, but the cached body brings its own. Its
    // blocks must go before loadBody replaces the object.
    if (velocityStart_) {
        velocityStart_->removeBlocks();
    }
    loadBody(loader);
    // Restored before createBlocks, which finds the velocity block through this part to make the
    // velocity updater.
    if (velocityStart_) {
        velocityStart_->restoreBlocks();
    }
    createBlocks();
    // The new force-move block must get its input count from the loaded list.
    syncForceCount();
    for (Force& force : forces_) {
        // The loaded parts have ids but no fresh blocks, and each class builds them its own way. A
        // directed force does so through its value, which may be absent.
        if (auto* turbulence = dynamic_cast<NoiseFromPosition*>(force.part.get())) {
            turbulence->createBlocks();
        } else if (auto* point = dynamic_cast<Point*>(force.part.get())) {
            if (MultiValue* values = point->values()) {
                values->createBlocks();
            }
        }
    }
    if (airResistance_) {
        airResistance_->createBlocks();
    }
}

void PositionChangeForces::loadBody(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, ForcesRevision);
    // Older bodies differ in several places. Revision 2, for example, has the legacy velocity id,
    // a stored list revision and a single air value; revision 0 has the legacy id, but neither of
    // the other two.
    const uint32_t r = group.version;
    loader.readBool(&valid_);
    legacyVelocityBlockId_.reset();
    if (r < FirstWithoutLegacyVelocity) {
        boost::uuids::uuid legacy{};
        Sl::loadUuid(loader, legacy);
        // Only remembered here; onReflectionDetached later turns it into a velocity block.
        legacyVelocityBlockId_ = legacy;
    }
    Sl::loadUuid(loader, positionUpdaterId_);
    Sl::loadUuid(loader, velocityUpdaterId_);
    Sl::loadUuid(loader, forceMoveId_);
    velocityStart_ = std::make_unique<VelocityStart>(guide(), loader);
    forces_.clear();
    {
        Sl::LoaderGroup list(loader, ListRevision);
        uint32_t count = 0;
        loader.readUInt32(&count);
        // Entries keep their stored order, which decides the input each force is linked to. A kind
        // byte other than TurbulenceForce is read as a directed force.
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t kind = 0;
            loader.readUInt8(&kind);
            Force force;
            if (kind == TurbulenceForce) {
                force.kind = TurbulenceForce;
                force.part = std::make_unique<NoiseFromPosition>(guide(), loader);
            } else {
                force.part = std::make_unique<Point>(guide(), loader, makeForceFactory());
            }
            forces_.push_back(std::move(force));
        }
    }
    if (r >= FirstWithListRevision) {
        Sl::loadUuid(loader, forcesRevision_);
    } else {
        // Bodies without a stored list revision get a new one, so later comparisons have an id to
        // work with.
        forcesRevision_ = randomUuid();
    }
    initAirResistanceFactory();
    if (r >= FirstWithAirValue) {
        // The flag selects the value list layout of revision 4; revisions 2 and 3 hold one value.
        // Older bodies get a new default value below.
        airResistance_ = loadMultiValue(*airResistanceFactory_, loader, r >= FirstWithAirList);
    } else {
        airResistance_ = std::make_unique<MultiValue>(guide(), *airResistanceFactory_, 1);
    }
}

void PositionChangeForces::onReflectionDetached()
{
    if (legacyVelocityBlockId_ && velocityStart_) {
        // The velocity block has to be recreated before makeUpdater can find it. The updater then
        // replaces the stored velocityUpdaterId_.
        velocityStart_->recreateBlock(*legacyVelocityBlockId_);
        if (auto velocity = makeUpdater(velocityStart_->velocityBlockId())) {
            velocityUpdaterId_ = addBlock(guide(), std::move(velocity));
        }
    }
    // Forgotten once replaced: a second pass must not build another velocity block.
    legacyVelocityBlockId_.reset();
    if (velocityStart_) {
        velocityStart_->onReflectionDetached();
    }
}

void PositionChangeForces::readFromEmitter()
{
    // Cleared first, so each early return leaves the kind invalid; only the last line, after all
    // checks have passed, sets it again.
    valid_ = false;
    if (!velocityStart_ || !airResistance_) {
        return;
    }
    velocityStart_->readFromEmitter();
    if (!velocityStart_->isValid()) {
        return;
    }
    airResistance_->readFromEmitter();
    if (!airResistance_->isValid()) {
        return;
    }
    for (Force& force : forces_) {
        force.part->readFromEmitter();
        if (!force.part->isValid()) {
            return;
        }
    }
    const boost::optional<ConnectorRef> velocity = velocityStart_->outputConnector();
    const boost::optional<ConnectorRef> position = startPosition();
    const BlockParamUserUpdater* positionUpdater = updater(positionUpdaterId_);
    const BlockParamUserUpdater* velocityUpdater = updater(velocityUpdaterId_);
    const ForceMove* move = forceMove();
    if (!velocity || !position || !positionUpdater || !velocityUpdater || !move) {
        return;
    }
    // Counts must agree before the index loops below, which treat input i of the block as entry i
    // of the list.
    if (move->numForces() != forces_.size()) {
        return;
    }
    for (unsigned int i = 0; i < move->numForces(); ++i) {
        if (!move->forceProp(i).isExternal()) {
            return;
        }
    }
    const Emitter& emitter = guide().constEmitter();
    // Both inputs and both outputs of the move block must be wired: start position and velocity
    // in, moved position and new velocity out to their own updaters.
    if (!linkedInto(guide(), position, move, ForceMove::PositionKey) ||
        !linkedInto(guide(), velocity, move, ForceMove::VelocityKey) ||
        !emitter.findLinkIndexBetween(*move, ForceMove::MovedPositionKey, *positionUpdater,
                                      BlockParamUserUpdater::InputKey) ||
        !emitter.findLinkIndexBetween(*move, ForceMove::NewVelocityKey, *velocityUpdater,
                                      BlockParamUserUpdater::InputKey)) {
        return;
    }
    // The order counts as well: two forces linked to each other's inputs make the kind invalid
    // even though both are connected.
    for (size_t i = 0; i < forces_.size(); ++i) {
        if (!linkedInto(guide(), forces_[i].part->outputConnector(), move,
                        ForceMove::FirstForceKey + static_cast<int32_t>(i))) {
            return;
        }
    }
    valid_ = true;
}

void PositionChangeForces::writeToEmitter()
{
    if (!valid_ || !velocityStart_) {
        return;
    }
    // The parts are written first, because the links further down start at their output
    // connectors.
    velocityStart_->writeToEmitter();
    guide().placeParamBlock(positionUpdaterId_);
    guide().placeParamBlock(velocityUpdaterId_);
    if (airResistance_) {
        airResistance_->writeToEmitter();
    }
    for (Force& force : forces_) {
        force.part->writeToEmitter();
    }
    // Without the move block the parts have still been written, but no link is made.
    const ForceMove* move = forceMove();
    if (!move) {
        return;
    }
    linkInto(guide(), startPosition(), move, ForceMove::PositionKey);
    linkInto(guide(), velocityStart_->outputConnector(), move, ForceMove::VelocityKey);
    if (const BlockParamUserUpdater* positionUpdater = updater(positionUpdaterId_)) {
        guide().emitter().connectBlocks(*move, ForceMove::MovedPositionKey, *positionUpdater,
                                        BlockParamUserUpdater::InputKey);
    }
    if (const BlockParamUserUpdater* velocityUpdater = updater(velocityUpdaterId_)) {
        guide().emitter().connectBlocks(*move, ForceMove::NewVelocityKey, *velocityUpdater,
                                        BlockParamUserUpdater::InputKey);
    }
    // Restores the force links that syncForceCount cut, entry 0 at FirstForceKey, entry 1 at the
    // next key and so on.
    for (size_t i = 0; i < forces_.size(); ++i) {
        linkInto(guide(), forces_[i].part->outputConnector(), move, ForceMove::FirstForceKey + static_cast<int32_t>(i));
    }
}

void PositionChangeForces::removeBlocks()
{
    // An invalid kind removes no block and keeps its start velocity.
    if (!valid_) {
        return;
    }
    for (Force& force : forces_) {
        force.part->removeBlocks();
    }
    if (velocityStart_) {
        // The start velocity leaves with its blocks still in the emitter, so the next kind can go
        // on using it. The member is null from here on, so save, which dereferences it, must not
        // be called afterwards.
        section_->keepVelocityStart(std::move(velocityStart_));
    }
    if (airResistance_) {
        airResistance_->removeBlocks();
    }
    for (const boost::uuids::uuid& id : {positionUpdaterId_, velocityUpdaterId_}) {
        removeBlock<BlockParamUserUpdater>(guide(), id);
    }
    removeBlock<ForceMove>(guide(), forceMoveId_);
}

boost::optional<ConnectorRef> PositionChangeForces::outputConnector() const
{
    // The position offered to others is the start position itself, not the moved position output
    // of the force-move block.
    return startPosition();
}

boost::optional<ConnectorRef> PositionChangeForces::velocityConnector() const
{
    // Likewise this is the start velocity's own output; there is none once removeBlocks has handed
    // that part over.
    return velocityStart_ ? velocityStart_->outputConnector() : boost::none;
}

void PositionChangeForces::save(Sl::Saver& saver) const
{
    // Writes the newest layout in the order loadBody reads it, without a legacy velocity id. Both
    // the start velocity and the air resistance must exist.
    Sl::SaverGroup group(saver, ForcesRevision);
    saver.writeBool(nullptr, valid_);
    Sl::saveUuid(nullptr, saver, positionUpdaterId_);
    Sl::saveUuid(nullptr, saver, velocityUpdaterId_);
    Sl::saveUuid(nullptr, saver, forceMoveId_);
    velocityStart_->save(saver);
    {
        Sl::SaverGroup list(saver, ListRevision);
        saver.writeUInt32(nullptr, static_cast<uint32_t>(forces_.size()));
        for (const Force& force : forces_) {
            saver.writeUInt8(nullptr, static_cast<uint8_t>(force.kind));
            force.part->save(saver);
        }
    }
    Sl::saveUuid(nullptr, saver, forcesRevision_);
    airResistance_->save(saver);
}

void PositionChangeForces::syncReflection(const Base& source)
{
    const auto& other = static_cast<const PositionChangeForces&>(source);
    valid_ = other.valid_;
    if (valid_) {
        // Block ids belong to one guide, so each is translated to the matching block here. With an
        // invalid source the ids and the force list stay as they are, while the two parts at the
        // end are still synced.
        positionUpdaterId_ = guide().counterpartBlockId(other.guide(), other.positionUpdaterId_);
        velocityUpdaterId_ = guide().counterpartBlockId(other.guide(), other.velocityUpdaterId_);
        forceMoveId_ = guide().counterpartBlockId(other.guide(), other.forceMoveId_);
        // A local edit of the list since the last rebuild (a force added or removed here) also
        // rebuilds it: the entries would otherwise be paired with entries of another list.
        bool sameShape = forces_.size() == other.forces_.size();
        for (size_t i = 0; sameShape && i < forces_.size(); ++i) {
            const auto& own = *forces_[i].part;
            const auto& theirs = *other.forces_[i].part;
            sameShape = forces_[i].kind == other.forces_[i].kind && typeid(own) == typeid(theirs);
        }
        // The list is kept only if the source's revision and this list's own revision are both
        // those of the last sync and the entries match in kind and class. The first sync has no
        // remembered revisions and so always rebuilds.
        if (!syncedForcesRevision_ || *syncedForcesRevision_ != other.forcesRevision_ || !sameShape ||
            !ownRevisionAtSync_ || *ownRevisionAtSync_ != forcesRevision_) {
            // Rebuilt rather than paired entry by entry: the source's list may hold other kinds
            // in other places than this one's, after local edits or a change of the source.
            forces_.clear();
            for (const Force& from : other.forces_) {
                Force force;
                force.kind = from.kind;
                // Empty parts of the source's class, bound to this guide; the loop after the
                // rebuild fills them.
                force.part = from.part->createEmpty(guide());
                forces_.push_back(std::move(force));
            }
            syncedForcesRevision_ = other.forcesRevision_;
            // The copy gets an id of its own and remembers it. A later addForce or removeForce
            // here changes forcesRevision_, the two no longer match, and the next sync replaces
            // the local edit with the source's list.
            forcesRevision_ = randomUuid();
            ownRevisionAtSync_ = forcesRevision_;
        }
        for (size_t i = 0; i < forces_.size() && i < other.forces_.size(); ++i) {
            forces_[i].part->syncReflection(*other.forces_[i].part);
        }
    }
    syncPart(velocityStart_, other.velocityStart_.get(), guide());
    // The factory is passed so that a missing air resistance can be made here with this object's
    // binding.
    syncPart(airResistance_, other.airResistance_.get(), *airResistanceFactory_);
}

void PositionChangeForces::forEachPart(const PartVisitor& visit) const
{
    visitParts(visit, velocityStart_);
    for (const Force& force : forces_) {
        visit(*force.part);
    }
    visitParts(visit, airResistance_);
}

void PositionChangeForces::clearBlockIds()
{
    // Forgets the ids without touching the emitter's blocks. The start velocity and the forces are
    // not cleared here.
    positionUpdaterId_ = {};
    velocityUpdaterId_ = {};
    forceMoveId_ = {};
    if (airResistance_) {
        airResistance_->clearBlockIds();
    }
}

std::unique_ptr<PositionChangeBase> PositionChangeForces::createEmpty(EmitterGuide& guide,
                                                                     PositionChange& section) const
{
    return std::make_unique<PositionChangeForces>(guide, section, SyncTag{});
}

} // namespace Plm::Eg
