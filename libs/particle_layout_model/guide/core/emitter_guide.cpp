/*
 * Keeps the form-like sections of one emitter and its block graph in step, in both directions.
 * Changes run under a counted lock; when the count falls to zero, the values are checked if the
 * structure changed, and then custom values, sections and the positioner link are written into the
 * emitter. Emitter changes that arrive with no lock and no running write-back go the other way and
 * make the parts re-read their blocks. Events reach the same parts through a queue. Shared global
 * blocks are reference counted, and parameter blocks take the order in which the write-back places
 * them.
 */
#include "particle_layout_model/guide/core/emitter_guide.h"

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_dir.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_pos.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_rot.h"
#include "particle_layout_model/blocks/glob/block_glob_system_time.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/guide/core/event.h"
#include "particle_layout_model/guide/sections/color.h"
#include "particle_layout_model/guide/sections/generation.h"
#include "particle_layout_model/guide/sections/position_change.h"
#include "particle_layout_model/guide/sections/position_start.h"
#include "particle_layout_model/guide/sections/rotation.h"
#include "particle_layout_model/guide/sections/size.h"
#include "particle_layout_model/guide/sections/termination.h"
#include "particle_layout_model/guide/sections/tex_mapping.h"
#include "particle_layout_model/guide/sections/transparency.h"
#include "particle_layout_model/guide/values/custom_value_list.h"
#include "particle_layout_model/guide/values/value.h"
#include "particle_layout_model/guide/values/value_kinds.h"

#include "utils/scope/scope_guard.h"

#include <cstdlib>

namespace Plm {

namespace {

// The side of the quads of a new guide's constructor.
constexpr float DefaultQuadSize = 10.0f;

// Gives the create functions of the different block kinds one signature, so that acquireShared can
// take any of them as a plain function pointer.
template <typename Kind>
std::unique_ptr<Block> createBlock()
{
    return Kind::create();
}

} // namespace

EmitterGuide::EmitterGuide(Emitter& emitter, Eg::SyncTag)
    : emitter_(&emitter)
{
}

EmitterGuide::EmitterGuide(Emitter& emitter)
    : EmitterGuide(emitter, Eg::SyncTag{})
{
    // Everything below is written into the emitter once, when this lock goes.
    const UpdateLock lock = lockUpdates();
    // The custom value list, then the default generation and termination, come first.
    customValues_ = std::make_unique<Eg::CustomValueList>(*this);
    generation_ = std::make_unique<Eg::Generation>(*this);
    termination_ = std::make_unique<Eg::Termination>(*this);

    std::unique_ptr<BlockParamLifetime> lifeTime = BlockParamLifetime::create();
    // The id is read before the move, because the pointer is null once addBlock has been given the
    // block.
    lifeTimeId_ = lifeTime->id();
    emitter_->addBlock(std::move(lifeTime));
    lifeTimeValid_ = true;

    std::unique_ptr<BlockPositioner> positioner = BlockPositioner::create();
    positionerId_ = positioner->id();
    emitter_->addBlock(std::move(positioner));
    // Set before the link exists: writeBack links the positioner only while this flag is true, and
    // positionerLinked decides the flag on later re-reads.
    positionerValid_ = true;

    std::unique_ptr<BlockConstructQuads> construct = BlockConstructQuads::create();
    construct->setSize(DefaultQuadSize);
    constructId_ = construct->id();
    emitter_->addBlock(std::move(construct));
    constructValid_ = true;

    // Then the default position start, position change, rotation, size, transparency, color and
    // texture mapping, in this order, and last the termination's max-life entry.
    positionStart_ = Eg::PositionStart::create(*this);
    positionChange_ = Eg::PositionChange::create(*this);
    rotation_ = std::make_unique<Eg::Rotation>(*this);
    size_ = std::make_unique<Eg::Size>(*this);
    transparency_ = std::make_unique<Eg::Transparency>(*this);
    color_ = std::make_unique<Eg::Color>(*this);
    texMapping_ = std::make_unique<Eg::TexMapping>(*this);
    termination_->addTerminator(Eg::TerminationBase::MaxLifeType);
}

// Defined here because destroying the unique_ptr members needs the complete section classes, which
// the header only declares.
EmitterGuide::~EmitterGuide() = default;

EmitterGuide::UpdateLock EmitterGuide::lockUpdates()
{
    // Every change of the guide's own state runs under a lock.
    maybeChanged_ = true;
    ++lockCount_;
    return UpdateLock(new UpdateLockHandle(*this));
}

void EmitterGuide::releaseUpdateLock(UpdateLockHandle* handle)
{
    // Owns the handle until unlockUpdates has returned, because the guide pointer is read from it.
    const std::unique_ptr<UpdateLockHandle> owned(handle);
    owned->guide->unlockUpdates();
}

void EmitterGuide::unlockUpdates()
{
    // A release with no lock held neither writes back nor takes the count below zero.
    if (lockCount_ <= 0) {
        return;
    }
    // With two nested locks the inner release takes the count from 2 to 1 and returns; the outer
    // one takes it to 0 and goes on.
    if (--lockCount_ != 0) {
        return;
    }
    if (structureChanged_) {
        // Cleared first and run under a lock of its own, so that the changes the check makes are
        // batched into the write-back below instead of starting one of their own.
        structureChanged_ = false;
        // The count is 1 inside this block, so locks the check takes move between 1 and 2 and
        // never reach the write-back; it is 0 again before writeBack runs.
        const utils::ScopedCount<int32_t> checking(lockCount_);
        revalidateValues();
    }
    writeBack();
}

EmitterGuide::Sections EmitterGuide::sections() const
{
    // This order rules write-back, re-read, events and value lists alike, so moving an entry also
    // changes which section's param blocks are placed first. Absent sections stay in the array as
    // null.
    return {generation_.get(), termination_.get(), positionStart_.get(), positionChange_.get(), rotation_.get(),
            size_.get(),       transparency_.get(), color_.get(),        texMapping_.get()};
}

void EmitterGuide::forEachSection(const Eg::Base::PartVisitor& visit) const
{
    for (Eg::Base* section : sections()) {
        if (section) {
            visit(*section);
        }
    }
    if (testPart_) {
        visit(*testPart_);
    }
}

void EmitterGuide::writeBack()
{
    // A nested write-back (a lock taken and released from inside this one) must not end the
    // outer one's flags: the sections still to be written would be re-read meanwhile.
    const utils::ScopedValue<bool> writing(writingBack_, true);
    // Ids that left the list are forgotten first, so a block that comes back later is placed anew
    // instead of being taken as already ordered.
    prunePlacedParams();
    if (customValues_) {
        // Blocks first placed inside this scope are recorded with true in placedParams_, which
        // lets dispatchEvent pick them out later.
        const utils::ScopedValue<bool> placing(placingCustomValues_, true);
        customValues_->writeToEmitter();
    }
    forEachSection([this](Eg::Base& section) {
        section.writeToEmitter();
        // The particles' life-time parameter comes right after the generation's parameters.
        if (&section == generation_.get() && lifeTimeValid_) {
            placeParamBlock(lifeTimeId_);
        }
    });
    if (positionerValid_) {
        // Comes after the sections, because the link starts at the connector positionChange_
        // reports once it has been written.
        linkPositioner();
    }
    // The next write-back starts its order at the front of the param list again.
    lastPlacedParam_.reset();
}

void EmitterGuide::linkPositioner()
{
    Block* positioner = emitter_->findBlock(positionerId_);
    if (!positioner || !positionChange_) {
        return;
    }
    const boost::optional<ConnectorRef> position = positionChange_->positionConnector();
    // Without a position connector the positioner's present input is left as it is.
    if (position) {
        emitter_->connectToBlock(*position, *positioner, BlockPositioner::PositionKey);
    }
}

// True only when the positioner takes its position from outside and the link starts at the very
// connector positionChange_ reports. A positioner fed by some other block counts as not linked, so
// the next write-back leaves that link alone.
bool EmitterGuide::positionerLinked() const
{
    const Block* block = constEmitter().findBlock(positionerId_);
    const BlockPositioner* positioner = block ? block->asPositioner() : nullptr;
    if (!positioner || !positioner->isPositionExternal() || !positionChange_) {
        return false;
    }
    const boost::optional<ConnectorRef> position = positionChange_->positionConnector();
    const boost::optional<ConnectorRef> input = positioner->findConnectorRef(BlockPositioner::PositionKey);
    return position && input && constEmitter().findLink(Link{*position, *input}).has_value();
}

void EmitterGuide::onEmitterChanged()
{
    maybeChanged_ = true;
    // The guide's own edits must not be read back half done. writingBack_ is tested as well,
    // because writeBack runs after the count has reached 0.
    if (lockCount_ != 0 || writingBack_) {
        return;
    }
    prunePlacedParams();
    if (customValues_) {
        customValues_->readFromEmitter();
    }
    forEachSection([](Eg::Base& section) { section.readFromEmitter(); });
    const Emitter& emitter = constEmitter();
    lifeTimeValid_ = emitter.findBlock(lifeTimeId_) != nullptr;
    // Tested after positionChange_ has re-read its blocks, because the comparison uses the
    // connector it reports.
    positionerValid_ = positionerLinked();
    const Block* block = emitter.findBlock(constructId_);
    const BlockConstruct* construct = block ? block->asConstruct() : nullptr;
    // A construct block of another type under the same id clears the flag, while constructId_
    // stays.
    constructValid_ = construct && construct->asConstructQuads();
    for (boost::optional<SharedBlockRef>* ref :
         {&emitterDirBlock_, &emitterPosBlock_, &emitterRotBlock_, &timeBlock_, &systemTimeBlock_}) {
        // Only the flag follows the emitter. The reference and its count stay when the block is
        // gone, so each user's later release still matches its acquire.
        if (*ref) {
            (*ref)->valid = emitter.findBlock((*ref)->id) != nullptr;
        }
    }
}

std::vector<Eg::Value*> EmitterGuide::collectValues() const
{
    std::vector<Eg::Value*> values;
    if (customValues_) {
        customValues_->collectValues(values);
    }
    forEachSection([&values](Eg::Base& section) { section.collectValues(values); });
    return values;
}

void EmitterGuide::revalidateValues()
{
    std::vector<Eg::Value*> values = collectValues();
    // Last first: a value listed after another may live inside it and go with its kind object.
    for (auto it = values.rbegin(); it != values.rend(); ++it) {
        Eg::Value& value = **it;
        const bool bound = value.kind() == Eg::ValueKind::OverCustomValue || value.kind() == Eg::ValueKind::CustomValue;
        // A value tied to a custom value falls back to its default kind when the binding no longer
        // holds; values of other kinds are not tested.
        if (bound && !Eg::customValueBindingHolds(value)) {
            value.setKind(value.defaultKind());
        }
    }
    // An absent section counts as having no velocity, so the event goes out in that case too.
    if (!positionChange_ || !positionChange_->hasVelocity()) {
        sendEvent(Eg::EventVelocityChanged());
    }
    if (!lifeTimeBlock()) {
        sendEvent(Eg::EventTerminationChanged());
    }
    // Collected again because setKind and the two events may have replaced values, which would
    // leave pointers in the first list dangling.
    values = collectValues();
    for (Eg::Value* value : values) {
        const boost::optional<Uuid> customValueId = value->customValueId();
        if (!customValueId || !value->userParamId()) {
            continue;
        }
        const boost::optional<std::string> name = Eg::customValueName(*this, *customValueId);
        Block* block = emitter_->findBlock(*value->userParamId());
        BlockParam* param = block ? block->asParam() : nullptr;
        BlockParamUser* user = param ? param->asParamUser() : nullptr;
        // The user parameter takes the custom value's name, and setName runs only when the two
        // differ. If either cannot be found, nothing is renamed.
        if (name && user && user->name() != *name) {
            user->setName(*name);
        }
    }
}

// If handling event A sends B and C, both wait in the queue: every part receives A first, then B,
// then C. Without the queue, parts late in the walk would see B before A.
void EmitterGuide::sendEventCopy(std::unique_ptr<Eg::Event> event)
{
    maybeChanged_ = true;
    if (dispatching_) {
        pendingEvents_.push_back(std::move(event));
        return;
    }
    const utils::ScopedValue<bool> dispatching(dispatching_, true);
    // A delivery that ends by an exception drops the events still queued.
    const auto dropQueued = utils::onScopeExit([this] { pendingEvents_.clear(); });
    dispatchEvent(*event);
    while (!pendingEvents_.empty()) {
        // Taken off the list before delivery, so events its handlers send go to the back, and this
        // one lives until dispatchEvent returns.
        const std::unique_ptr<Eg::Event> next = std::move(pendingEvents_.front());
        pendingEvents_.pop_front();
        dispatchEvent(*next);
    }
}

void EmitterGuide::dispatchEvent(const Eg::Event& event)
{
    if (dynamic_cast<const Eg::EventCustomValueChanged*>(&event)) {
        // Drops the entries made while custom values were being written, so the next write-back
        // moves those blocks into order again. Blocks first placed by sections keep their entries
        // and stay put.
        std::erase_if(placedParams_, [](const auto& entry) { return entry.second; });
    }
    if (customValues_) {
        customValues_->onEvent(event);
    }
    forEachSection([&event](Eg::Base& section) { section.onEvent(event); });
}

void EmitterGuide::onReflectionDetached()
{
    // One lock around the walk keeps a section's changes from being written back before the later
    // sections have finished.
    const UpdateLock lock = lockUpdates();
    forEachSection([](Eg::Base& section) { section.onReflectionDetached(); });
}

void EmitterGuide::placeParamBlock(const Uuid& id)
{
    maybeChanged_ = true;
    IdList<BlockParam>& params = emitter_->paramBlocks();
    const uint32_t index = params.indexOf(id);
    // An index past the end means the list does not hold the id. lastPlacedParam_ is left alone
    // too, so the order continues from the block placed before.
    if (index >= params.size()) {
        return;
    }
    if (placedParams_.count(id) == 0) {
        // With the list A, B, C and A placed last, placing C for the first time gives A, C, B.
        params.moveAfter(index, lastPlacedParam_);
        placedParams_.emplace(id, placingCustomValues_);
    }
    // Also set for a block that was not moved, so the next new block lands behind it and the list
    // follows the order of the calls.
    lastPlacedParam_ = id;
}

void EmitterGuide::prunePlacedParams()
{
    maybeChanged_ = true;
    const IdList<BlockParam>& params = constEmitter().paramBlocks();
    std::erase_if(placedParams_, [&params](const auto& entry) { return !params.contains(entry.first); });
}

EmitterGuide::Uuid EmitterGuide::acquireShared(boost::optional<SharedBlockRef>& ref, std::unique_ptr<Block> (*create)())
{
    // Keeps addBlock from setting off a re-read before ref is filled; the write-back can only come
    // once the reference is in place.
    const UpdateLock lock = lockUpdates();
    if (ref) {
        ++ref->refCount;
        return ref->id;
    }
    std::unique_ptr<Block> block = create();
    const Uuid id = block->id();
    emitter_->addBlock(std::move(block));
    ref = SharedBlockRef{true, 1, id};
    return id;
}

void EmitterGuide::releaseShared(boost::optional<SharedBlockRef>& ref)
{
    if (!ref) {
        return;
    }
    const UpdateLock lock = lockUpdates();
    // After three acquires the releases take the count from 3 to 2 to 1, and the third one drops
    // the reference and the block.
    if (ref->refCount > 1) {
        --ref->refCount;
        return;
    }
    // Copied because the reset destroys the reference that holds the id.
    const Uuid id = ref->id;
    ref.reset();
    // The block may have left the emitter while the reference still counted its users.
    if (emitter_->findBlock(id)) {
        emitter_->removeBlock(id);
    }
}

// This acquire and the release after it share one counter, as do the pairs below. A part must
// release as often as it acquired, or the block stays in the emitter.
EmitterGuide::Uuid EmitterGuide::acquireEmitterDirBlock()
{
    return acquireShared(emitterDirBlock_, &createBlock<BlockGlobEmitterDir>);
}

void EmitterGuide::releaseEmitterDirBlock()
{
    releaseShared(emitterDirBlock_);
}

EmitterGuide::Uuid EmitterGuide::acquireEmitterPosBlock()
{
    return acquireShared(emitterPosBlock_, &createBlock<BlockGlobEmitterPos>);
}

void EmitterGuide::releaseEmitterPosBlock()
{
    releaseShared(emitterPosBlock_);
}

EmitterGuide::Uuid EmitterGuide::acquireEmitterRotBlock()
{
    return acquireShared(emitterRotBlock_, &createBlock<BlockGlobEmitterRot>);
}

void EmitterGuide::releaseEmitterRotBlock()
{
    releaseShared(emitterRotBlock_);
}

EmitterGuide::Uuid EmitterGuide::acquireTimeBlock()
{
    return acquireShared(timeBlock_, &createBlock<BlockGlobTime>);
}

void EmitterGuide::releaseTimeBlock()
{
    releaseShared(timeBlock_);
}

EmitterGuide::Uuid EmitterGuide::acquireSystemTimeBlock()
{
    return acquireShared(systemTimeBlock_, &createBlock<BlockGlobSystemTime>);
}

void EmitterGuide::releaseSystemTimeBlock()
{
    releaseShared(systemTimeBlock_);
}

void EmitterGuide::applyLayoutDisp(BlockFunc& block) const
{
    const glm::vec2 params = constEmitter().paramsLayoutDisp();
    const glm::vec2 globals = constEmitter().globalsLayoutDisp();
    const glm::vec2 constructs = constEmitter().constructsLayoutDisp();
    // The x range reaches one column distance beyond both columns: with params at 100 and globals
    // at 300, d is 200 and x falls between -100 and 500. The y range has no such margin.
    const float d = globals.x - params.x;
    const float x = randomInRange(params.x - d, globals.x + d);
    const float y = randomInRange(globals.y, constructs.y);
    block.setPosition({x, y});
}

float EmitterGuide::randomInRange(float a, float b)
{
    uint32_t n = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Each pass fills one byte with 0 to 254, so n is at most 0xFEFEFEFE and u at most about
        // 0.9961. For a = 0 and b = 10 the result therefore stays below 9.97.
        n |= static_cast<uint32_t>(std::rand() % 255) << shift;
    }
    return a + (b - a) * unitFromBits(n);
}

float EmitterGuide::unitFromBits(uint32_t n)
{
    // A power of two is exact in float, so the scaling adds no rounding of its own: n = 2147483648
    // gives 0.5.
    constexpr float TwoToMinus32 = 1.0f / 4294967296.0f;
    return static_cast<float>(n) * TwoToMinus32;
}

EmitterGuide::Uuid EmitterGuide::counterpartBlockId(const EmitterGuide& source, const Uuid& sourceId) const
{
    return counterpartBlockId(constEmitter(), source, sourceId);
}

EmitterGuide::Uuid EmitterGuide::counterpartBlockId(const Emitter& emitter, const EmitterGuide& source,
                                                    const Uuid& sourceId)
{
    // Looked up in the source emitter first, because the match is made on the block's system and
    // emitter ids, not on its uuid.
    const Block* sourceBlock = source.constEmitter().allBlocks().findObject(sourceId);
    if (!sourceBlock) {
        return Uuid{};
    }
    const Block* match = emitter.findBlockBySystemId(sourceBlock->systemId());
    // Tried only when no block here has the source's system id, so a system id match wins over
    // another block that shares the emitter id.
    if (!match) {
        match = emitter.findBlockByEmitterId(sourceBlock->emitterId());
    }
    return match ? match->id() : Uuid{};
}

} // namespace Plm
