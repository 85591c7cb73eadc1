/*
 * Turns a change of kind, exposure, custom-value binding or component count into changes of
 * emitter blocks and of the consumer's property. The kind object supplies an output; when a
 * user-parameter block exists, data runs from that output through the block into the consumer's
 * input, otherwise straight into the input. The edit operations create and remove blocks,
 * writeToEmitter makes the links between them, and readFromEmitter checks those links and records
 * the result in valid_. The helpers read the shared members kind_, exposed_ and userParamId_, so
 * an operation has to update these before it calls them.
 */
#include "particle_layout_model/guide/values/value.h"

#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/core/event.h"
#include "particle_layout_model/guide/core/guide_blocks.h"
#include "particle_layout_model/guide/core/value_type_table.h"
#include "particle_layout_model/guide/sections/position_change.h"
#include "particle_layout_model/guide/values/fixed.h"
#include "particle_layout_model/guide/values/kind_conversion.h"
#include "particle_layout_model/guide/values/value_kinds.h"
#include "particle_layout_model/guide/values/values_base.h"
#include "particle_layout_model/props/prop_changer.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

#include <algorithm>
#include <stdexcept>
#include <typeinfo>

namespace Plm::Eg {

namespace {

constexpr int ExposureLevel = 7;

// The kinds that draw their value at random: a value evaluated once per emission or less often
// is not offered them, and from the exposure level on they are exposed.
bool drawsAtRandom(ValueKind kind)
{
    // The range test relies on the declaration order of ValueKind: an enumerator placed between
    // PointFromPath and PointBetweenPaths joins this group without a change here.
    return kind == ValueKind::Random || kind == ValueKind::Curve ||
        (kind >= ValueKind::PointFromPath && kind <= ValueKind::PointBetweenPaths);
}

// The exposure a kind asks for from the exposure level on, or none when the user chooses.
boost::optional<bool> wantedExposure(ValueKind kind)
{
    if (kind == ValueKind::Fixed || kind == ValueKind::OverParticleLife || kind == ValueKind::OverParticleTime) {
        return false;
    }
    if (drawsAtRandom(kind)) {
        return true;
    }
    // None makes updateExposure leave exposed_ as it is, so a choice made earlier survives a
    // switch to such a kind.
    return boost::none;
}

bool velocityOffered(const EmitterGuide& guide)
{
    // A guide without a position change counts as having no velocity.
    const PositionChange* change = guide.positionChangeConst();
    return change && change->hasVelocity();
}

BlockParamUser* asParamUser(Block* block)
{
    // Null passes through both casts, so the result of a block lookup can be handed in unchecked;
    // a block of another type gives null too.
    BlockParam* param = block ? block->asParam() : nullptr;
    return param ? param->asParamUser() : nullptr;
}

} // namespace

Value::Value(EmitterGuide& guide, int level, ValueKind kind, const boost::optional<ValueBinding>& binding, uint8_t n,
             const ValueData& data, bool feedsConsumer, std::unique_ptr<ValuesBase> kindObject)
    : BaseDimensions(guide, n)
    , level_(level)
    , binding_(binding)
    , feedsConsumer_(feedsConsumer)
    , defaultKind_(kind)
    , kind_(kind)
    , data_(data)
    , exposed_(data.paramName && data.paramName->exposed)
{
    // The lock spans the whole construction because both steps below may add blocks.
    // updateExposure runs first and may already create the user-parameter block; createKindObject
    // then finds userParamId_ set and adds no second one.
    const EmitterGuide::UpdateLock lock = guide.lockUpdates();
    updateExposure();
    if (kindObject) {
        setKindObject(std::move(kindObject));
    } else {
        createKindObject();
    }
}

Value::Value(EmitterGuide& guide, int level, ValueKind defaultKind, const boost::optional<ValueBinding>& binding,
             const ValueData& data, Sl::Loader& loader)
    : BaseDimensions(guide, loader)
    , level_(level)
    , binding_(binding)
    , defaultKind_(defaultKind)
    , kind_(defaultKind)
    , data_(data)
{
    // The reads must mirror the order of the writes in saveBody. Each version test covers a field
    // that older data lacks, and the member then keeps its initial value: a version 4 group, for
    // example, leaves feedsConsumer_ true.
    Sl::LoaderGroup group(loader, 8);
    if (group.version < 6) {
        // Groups before version 6 hold four more subgroups here; they have to be skipped or the
        // kind byte would be read from the wrong place.
        for (int i = 0; i < 4; ++i) {
            loader.skipGroup();
        }
    }
    uint8_t kind = 0;
    loader.readUInt8(&kind);
    kind_ = static_cast<ValueKind>(kind);
    if (group.version >= 5) {
        loader.readBool(&feedsConsumer_);
    }
    setKindObject(loadValueKind(*this, kind_, loader));
    // setKindObject has just drawn a random id. From version 7 on the saved one replaces it, while
    // older data keeps the fresh one.
    if (group.version >= 7) {
        Sl::loadUuid(loader, instanceId_);
    }
    loader.readBool(&exposed_);
    {
        Sl::LoaderGroup paramGroup(loader, 0);
        bool present = false;
        loader.readBool(&present);
        if (present) {
            Uuid id{};
            Sl::loadUuid(loader, id);
            userParamId_ = id;
        }
    }
    if (group.version >= 1) {
        loader.readBool(&valid_);
    } else {
        // This has to follow the reading of userParamId_, since checkLinks picks the path to check
        // by it.
        valid_ = kindObject_->isValid() && checkLinks();
    }
    if (group.version >= 8) {
        loader.readBool(&showAsColour_);
    }
}

// Leaves kindObject_ null until syncReflection creates one. The binding and the path, custom value
// id and nested flag in data must be right here, because syncReflection doesn't copy them.
Value::Value(EmitterGuide& guide, int level, const boost::optional<ValueBinding>& binding, const ValueData& data,
             SyncTag)
    : BaseDimensions(guide)
    , level_(level)
    , binding_(binding)
    , defaultKind_(ValueKind::Fixed)
    , kind_(ValueKind::Fixed)
    , data_(data)
{
}

Value::~Value() = default;

bool Value::exposureApplies() const
{
    return level_ >= ExposureLevel && data_.paramName.has_value();
}

bool Value::exposureSelectable() const
{
    static constexpr ValueKind Selectable[] = {ValueKind::OverParticleSpeed, ValueKind::OverEmitterTime,
                                               ValueKind::OverSystemTime,    ValueKind::OverCustomValue,
                                               ValueKind::CustomValue,       ValueKind::EmitterProperty,
                                               ValueKind::ParticlePosition,  ValueKind::EmitterPosition};
    return exposureApplies() && std::find(std::begin(Selectable), std::end(Selectable), kind_) != std::end(Selectable);
}

boost::optional<bool> Value::forcedExposure() const
{
    // Three bands: up to level 1 the answer is false, from 2 to 6 it is the current flag, so
    // nothing can be chosen, and from 7 on the kind decides. Random gives false at level 1,
    // exposed_ at level 4 and true at level 7.
    if (level_ <= 1) {
        return false;
    }
    if (level_ < ExposureLevel) {
        return exposed_;
    }
    return wantedExposure(kind_);
}

bool Value::feedsConsumer() const
{
    return binding_ && feedsConsumer_;
}

bool Value::isKindAllowed(ValueKind kind) const
{
    if (kind == ValueKind::OverCustomValue || kind == ValueKind::CustomValue) {
        return false;
    }
    const ValueTypeRow* row = findValueTypeRow(kind);
    if (!row) {
        return false;
    }
    // This test takes the effective level, so a curve kind's shift value can raise a level 1 value
    // above the limit; the table limit further down compares with the plain level_.
    if (effectiveLevel() <= 1 && drawsAtRandom(kind)) {
        return false;
    }
    if (std::find(row->dimensions.begin(), row->dimensions.end(), int32_t{dimensions()}) == row->dimensions.end()) {
        return false;
    }
    // The level must be strictly above the limit: with a limit of 1, level 1 is refused and level
    // 2 passes.
    if (row->valueTypeLimit >= level_) {
        return false;
    }
    if (kind == ValueKind::OverParticleSpeed) {
        return velocityOffered(guide());
    }
    if (kind == ValueKind::OverParticleLife) {
        return guide().lifeTimeBlock().has_value();
    }
    return true;
}

std::vector<ValueKind> Value::allowedKinds() const
{
    std::vector<ValueKind> kinds;
    for (const ValueTypeRow& row : valueTypeTable) {
        if (isKindAllowed(row.kind)) {
            kinds.push_back(row.kind);
        }
    }
    return kinds;
}

int Value::effectiveLevel() const
{
    const boost::optional<int> shift = kindObject_ ? kindObject_->shiftEffectiveLevel() : boost::none;
    // The shift value can only raise the level: level 3 with a shift of 5 gives 5, with a shift of
    // 1 it stays 3.
    return shift ? std::max(level_, *shift) : level_;
}

bool Value::setKind(ValueKind kind)
{
    if (kind == kind_ || !isKindAllowed(kind)) {
        return false;
    }
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    // Must come first, while kind_ still names the old kind and the old kind object still exists.
    // The new object is then built from the converted data_.
    carryDataTo(kind);
    if (kindObject_) {
        kindObject_->removeBlocks();
    }
    // updateExposure and createKindObject both read kind_, so it changes before them. Exposure is
    // settled first, so that createKindObject sees the final flag when it asks for a
    // user-parameter block.
    kind_ = kind;
    showAsColour_ = false;
    updateExposure();
    createKindObject();
    notifyCustomValueChanged();
    return true;
}

bool Value::resetKind()
{
    // A value already on its default kind stays there even when that kind is no longer allowed; a
    // caller that must leave it has to choose another kind itself, as onEvent does for
    // OverParticleLife.
    if (kind_ == defaultKind_) {
        return false;
    }
    if (isKindAllowed(defaultKind_)) {
        return setKind(defaultKind_);
    }
    for (const ValueKind kind : allowedKinds()) {
        // Skips the current kind, for which setKind would do nothing and return false.
        if (kind != kind_) {
            return setKind(kind);
        }
    }
    return false;
}

bool Value::bindToCustomValue(const Uuid& id)
{
    return bindToCustomValueKind(ValueKind::CustomValue, id);
}

bool Value::bindToCustomValueCurve(const Uuid& id)
{
    return bindToCustomValueKind(ValueKind::OverCustomValue, id);
}

bool Value::bindToCustomValueKind(ValueKind kind, const Uuid& id)
{
    // The same kind with a different id is still a change and rebuilds the kind object.
    if (kind_ == kind && kindObject_ && kindObject_->boundCustomValueId() == id) {
        return false;
    }
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    // Built before anything is removed, so that a failed creation leaves the value with its old
    // kind, blocks and flags. isKindAllowed isn't asked, as it refuses both custom kinds.
    std::unique_ptr<ValuesBase> bound = createCustomValueKind(*this, kind, id);
    if (!bound) {
        return false;
    }
    if (kindObject_) {
        kindObject_->removeBlocks();
    }
    kind_ = kind;
    showAsColour_ = false;
    updateExposure();
    setKindObject(std::move(bound));
    // Both custom kinds compute their value in the graph, so the consumer has to take its input
    // from a link instead of its own property.
    if (feedsConsumer()) {
        setConsumerExternal(true);
    }
    // Needed when the exposure didn't change: coming from Fixed with exposed_ already true,
    // updateExposure does nothing and no block exists yet. If one exists, the call has no effect.
    createUserParamBlock(dimensions());
    notifyCustomValueChanged();
    return true;
}

bool Value::setExposed(bool exposed)
{
    // The kind isn't consulted here. On a Fixed value just the flag changes, as
    // createUserParamBlock adds no block for that kind.
    if (exposed == exposed_ || level_ < ExposureLevel || !data_.paramName) {
        return false;
    }
    applyExposure(exposed);
    return true;
}

void Value::setFeedsConsumer(bool feeds)
{
    if (feeds == feedsConsumer_) {
        return;
    }
    // Apart from a bound Fixed value, the kind object is the same either way, so the flag is
    // enough; the next writeToEmitter or checkLinks takes it into account.
    if (kind_ != ValueKind::Fixed || !binding_) {
        feedsConsumer_ = feeds;
        return;
    }
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    // The numbers are copied out before the old object and its blocks go, so a value of (1, 2) is
    // still (1, 2) in its new form. Without a fixed kind object each component starts at 0.
    std::vector<float> values;
    if (const auto* fixed = dynamic_cast<const FixedBase*>(kindObject_.get())) {
        for (unsigned int i = 0; i < dimensions(); ++i) {
            values.push_back(fixed->value(i));
        }
    } else {
        values.assign(dimensions(), 0.0f);
    }
    if (kindObject_) {
        kindObject_->removeBlocks();
    }
    if (feeds) {
        setKindObject(std::make_unique<FixedProp>(guide(), level_, dimensions(), binding_->consumerProp, values));
    } else {
        setKindObject(std::make_unique<Fixed>(guide(), level_, dimensions(), values));
    }
    // A value that feeds the consumer keeps its number in the consumer's property, which therefore
    // must not be external; once it stops, the input is to be filled from outside. The flag is
    // passed directly because feedsConsumer_ still has its old state here.
    setConsumerExternal(!feeds);
    feedsConsumer_ = feeds;
}

void Value::readFromEmitter()
{
    // Starts from invalid, so each early way out leaves the value invalid; links are checked just
    // when the kind object itself could be read.
    valid_ = false;
    if (!kindObject_) {
        return;
    }
    kindObject_->readFromEmitter();
    if (kindObject_->isValid()) {
        valid_ = checkLinks();
    }
}

bool Value::checkLinks()
{
    const Emitter& emitter = guide().constEmitter();
    // A Fixed value needs no link to the consumer, so for it a missing consumer block isn't an
    // error.
    const bool linksConsumer = feedsConsumer() && kind_ != ValueKind::Fixed;
    const boost::optional<ConnectorRef> output = kindObject_ ? kindObject_->outputConnector() : boost::none;
    const Block* consumer = linksConsumer ? consumerBlock() : nullptr;
    // With a user-parameter block there are two links to find: kind output to its init input, then
    // its output to the consumer. A value that doesn't link its consumer, such as an element
    // combined by its holder, needs just the first.
    if (userParamId_) {
        const BlockParamUser* user = asParamUser(userParamBlock());
        if (!output || !user || !emitter.findLinkIndexByEnds(*output, *user, BlockParamUser::InitKey)) {
            return false;
        }
        if (!linksConsumer) {
            return true;
        }
        return consumer && emitter.findLinkIndexBetween(*user, BlockParamUser::OutputKey, *consumer,
                                                        static_cast<int32_t>(binding_->inputKey));
    }
    if (!linksConsumer) {
        return true;
    }
    return output && consumer &&
           emitter.findLinkIndexByEnds(*output, *consumer, static_cast<int32_t>(binding_->inputKey));
}

void Value::writeToEmitter()
{
    // An invalid value writes nothing, so blocks that couldn't be interpreted on reading stay as
    // they are in the emitter.
    if (!valid_ || !kindObject_) {
        return;
    }
    kindObject_->writeToEmitter();
    const bool linksConsumer = feedsConsumer() && kind_ != ValueKind::Fixed;
    const boost::optional<ConnectorRef> output = kindObject_->outputConnector();
    const Block* consumer = linksConsumer ? consumerBlock() : nullptr;
    // Without a binding there is no consumer, and no input key to read.
    const int32_t inputKey = binding_ ? static_cast<int32_t>(binding_->inputKey) : 0;
    if (userParamId_) {
        guide().placeParamBlock(*userParamId_);
        const Block* user = userParamBlock();
        if (!user) {
            return;
        }
        // The user-parameter block sits between the two ends, so the kind output never goes to the
        // consumer directly here.
        linkInto(guide(), output, user, BlockParamUser::InitKey);
        linkInto(guide(), user->findConnectorRef(BlockParamUser::OutputKey), consumer, inputKey);
        return;
    }
    linkInto(guide(), output, consumer, inputKey);
}

void Value::removeBlocks()
{
    if (kindObject_) {
        kindObject_->removeBlocks();
    }
    dropUserParamBlock();
}

boost::optional<ConnectorRef> Value::outputConnector() const
{
    // Whoever combines this value must link from the user-parameter block, or the exposed
    // parameter would be bypassed. If its block can't be found the result is none, with no
    // fallback to the kind object's output.
    if (userParamId_) {
        const Block* user = userParamBlock();
        return user ? user->findConnectorRef(BlockParamUser::OutputKey) : boost::none;
    }
    return kindObject_ ? kindObject_->outputConnector() : boost::none;
}

void Value::syncReflection(const Base& source)
{
    // The cast is unchecked: source has to be a Value.
    const auto& other = static_cast<const Value&>(source);
    BaseDimensions::syncReflection(source);
    valid_ = other.valid_;
    level_ = other.level_;
    defaultKind_ = other.defaultKind_;
    kind_ = other.kind_;
    feedsConsumer_ = other.feedsConsumer_;
    if (!other.kindObject_) {
        kindObject_.reset();
    } else {
        const auto* current = kindObject_.get();
        const auto& source = *other.kindObject_;
        // Compares the dynamic classes, not kind_, because one kind can have several classes:
        // Fixed may be held as Fixed or as FixedProp. An object of the same class is kept and just
        // updated, so pointers to it stay valid.
        if (!current || typeid(*current) != typeid(source)) {
            kindObject_ = other.kindObject_->createEmpty(guide(), binding_);
        }
        kindObject_->syncReflection(*other.kindObject_);
    }
    instanceId_ = other.instanceId_;
    data_.fixed = other.data_.fixed;
    data_.random = other.data_.random;
    data_.curves = other.data_.curves;
    data_.paramName = other.data_.paramName;
    exposed_ = other.exposed_;
    showAsColour_ = other.showAsColour_;
    userParamId_.reset();
    if (other.userParamId_) {
        // The other guide's block id has to be translated to the matching block of this guide. A
        // nil answer means there is none, and the value is left without a user-parameter block.
        const Uuid counterpart = guide().counterpartBlockId(other.guide(), *other.userParamId_);
        if (!counterpart.is_nil()) {
            userParamId_ = counterpart;
        }
    }
}

void Value::onEvent(const Event& event)
{
    // Taken before the tests so that removal and change events are compared with the custom value
    // the kind object reads. That is a different id from data_.customValueId, the one this value
    // belongs to, which the rename branch uses.
    const boost::optional<Uuid> bound = kindObject_ ? kindObject_->boundCustomValueId() : boost::none;
    const bool boundKind = kind_ == ValueKind::OverCustomValue || kind_ == ValueKind::CustomValue;
    if (dynamic_cast<const EventVelocityChanged*>(&event)) {
        if (kind_ == ValueKind::OverParticleSpeed && !velocityOffered(guide())) {
            resetKind();
            return;
        }
    } else if (const auto* removed = dynamic_cast<const EventCustomValueRemoved*>(&event)) {
        if (boundKind && bound == removed->id) {
            resetKind();
            return;
        }
    } else if (const auto* changed = dynamic_cast<const EventCustomValueChanged*>(&event)) {
        // A change matters just when the binding no longer holds; otherwise the event goes on to
        // the base class like one that doesn't concern this value.
        if (boundKind && bound == changed->id && !customValueBindingHolds(*this)) {
            resetKind();
            return;
        }
    } else if (const auto* renamed = dynamic_cast<const EventCustomValueRenamed*>(&event)) {
        if (data_.customValueId == renamed->id) {
            if (BlockParamUser* user = asParamUser(userParamBlock())) {
                user->setName(renamed->name);
                return;
            }
        }
    } else if (dynamic_cast<const EventTerminationChanged*>(&event)) {
        if (kind_ == ValueKind::OverParticleLife && !guide().lifeTimeBlock()) {
            // resetKind would do nothing if OverParticleLife were the default kind, so the first
            // allowed kind is taken directly. Without a lifetime block isKindAllowed refuses
            // OverParticleLife, so the front entry is a different kind.
            const std::vector<ValueKind> allowed = allowedKinds();
            if (!allowed.empty()) {
                setKind(allowed.front());
            }
        }
        return;
    }
    BaseDimensions::onEvent(event);
}

void Value::collectValues(std::vector<Value*>& /*values*/) const {}

void Value::forEachPart(const PartVisitor& visit) const
{
    visitParts(visit, kindObject_);
}

bool Value::supportsDimensions(uint8_t n) const
{
    return kindObject_ ? kindObject_->supportsDimensions(n) : (n >= 1 && n <= 3);
}

void Value::reshape(uint8_t n)
{
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    // A CustomValue kind can't follow a new count, so the value leaves it unless the count already
    // matches. The kind object that resetKind installs is then brought to n components below.
    if (kind_ == ValueKind::CustomValue) {
        if (kindObject_ && n == kindObject_->dimensions()) {
            return;
        }
        resetKind();
    }
    if (kindObject_) {
        kindObject_->setDimensions(n);
    }
    // The block's type depends on the count, so it is replaced, not adapted: going from 2 to 3
    // components swaps a vec2 block for a vec3 one. n is passed on explicitly instead of relying
    // on dimensions().
    dropUserParamBlock();
    createUserParamBlock(n);
}

void Value::saveBody(Sl::Saver& saver) const
{
    // Checked before the group is opened, so nothing of the body is written when it throws.
    if (!kindObject_) {
        throw std::logic_error("a guide value without kind object cannot be saved");
    }
    // The loading constructor reads these fields in the same order. A new field belongs at the end
    // with a higher version number and a matching version test there.
    Sl::SaverGroup group(saver, 8);
    saver.writeUInt8(nullptr, static_cast<uint8_t>(kind_));
    saver.writeBool(nullptr, feedsConsumer_);
    kindObject_->save(saver);
    Sl::saveUuid(nullptr, saver, instanceId_);
    saver.writeBool(nullptr, exposed_);
    {
        Sl::SaverGroup paramGroup(saver, 0);
        saver.writeBool(nullptr, userParamId_.has_value());
        if (userParamId_) {
            Sl::saveUuid(nullptr, saver, *userParamId_);
        }
    }
    saver.writeBool(nullptr, valid_);
    saver.writeBool(nullptr, showAsColour_);
}

void Value::recreateBlocks()
{
    // A stale id would make createUserParamBlock believe that the block exists and return without
    // creating one.
    if (userParamId_ && !userParamBlock()) {
        userParamId_.reset();
    }
    if (kindObject_) {
        kindObject_->createBlocks();
    }
    createUserParamBlock(dimensions());
    if (feedsConsumer() && kind_ != ValueKind::Fixed) {
        setConsumerExternal(true);
    }
}

void Value::notifyCustomValueChanged()
{
    if (data_.customValueId) {
        guide().sendEvent(EventCustomValueChanged(*data_.customValueId));
    }
}

void Value::setKindObject(std::unique_ptr<ValuesBase> object)
{
    kindObject_ = std::move(object);
    instanceId_ = randomUuid();
}

void Value::createKindObject()
{
    std::unique_ptr<ValuesBase> object = createValueKind(*this, kind_);
    // Tested before the move, after which object is null.
    const bool fixed = dynamic_cast<const FixedBase*>(object.get()) != nullptr;
    setKindObject(std::move(object));
    // A Fixed value has no use for a user-parameter block, so one left from the previous kind is
    // removed. The createUserParamBlock call below then returns at once for kind Fixed.
    if (fixed) {
        dropUserParamBlock();
    }
    syncConsumer();
    createUserParamBlock(dimensions());
}

void Value::syncConsumer()
{
    if (feedsConsumer()) {
        setConsumerExternal(kind_ != ValueKind::Fixed);
    }
}

void Value::setConsumerExternal(bool external) const
{
    // The binding, its callback and the changer it returns may each be absent; in each case the
    // consumer's property is left untouched.
    if (!binding_ || !binding_->consumerProp) {
        return;
    }
    if (const std::unique_ptr<PropChangerBase> changer = binding_->consumerProp()) {
        changer->setExternal(external);
    }
}

void Value::updateExposure()
{
    if (level_ < ExposureLevel || !data_.paramName) {
        return;
    }
    const boost::optional<bool> wanted = wantedExposure(kind_);
    // Acts just on a difference. At level 7, going from Fixed to Random turns the flag from false
    // to true and adds the block; going on to Curve changes nothing.
    if (wanted && *wanted != exposed_) {
        applyExposure(*wanted);
    }
}

void Value::applyExposure(bool exposed)
{
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    // Set before the block is created, because createUserParamBlock returns early while exposed_
    // is false.
    exposed_ = exposed;
    if (exposed) {
        createUserParamBlock(dimensions());
    } else {
        dropUserParamBlock();
    }
    notifyCustomValueChanged();
}

void Value::createUserParamBlock(uint8_t n)
{
    // Makes repeated calls harmless: several operations call this as a last step without knowing
    // whether an earlier one, such as updateExposure, already added the block.
    if (!exposed_ || userParamId_ || kind_ == ValueKind::Fixed) {
        return;
    }
    std::unique_ptr<BlockParamUser> block;
    if (n == 2) {
        block = BlockParamUserTyped<glm::vec2>::create();
    } else if (n == 3) {
        block = BlockParamUserTyped<glm::vec3>::create();
    } else {
        // A single component lands here, as does a count other than 2 or 3.
        block = BlockParamUserTyped<float>::create();
    }
    // The block's initial value comes through its init input, which writeToEmitter links to the
    // kind object's output.
    if (!block->isInitExternal()) {
        block->setInitExternal(true);
    }
    if (data_.paramName) {
        block->setName(data_.paramName->name);
    }
    userParamId_ = addBlock(guide(), std::move(block));
}

void Value::dropUserParamBlock()
{
    if (!userParamId_) {
        return;
    }
    // The id is copied because the member is cleared first; during the removal the value already
    // counts as having no user-parameter block.
    const Uuid id = *userParamId_;
    userParamId_.reset();
    removeBlock(guide(), id);
}

void Value::carryDataTo(ValueKind kind)
{
    // data_ is both source and target of the conversion, and kind_ must still be the old kind at
    // this point.
    convertKindData(*this, kind_, kind, data_, dimensions());
}

Block* Value::userParamBlock() const
{
    return userParamId_ ? findBlock(guide(), *userParamId_) : nullptr;
}

Block* Value::consumerBlock() const
{
    if (!binding_ || !binding_->consumerId) {
        return nullptr;
    }
    // The consumer's id is asked for on each call and the block looked up afresh, so no block
    // pointer is kept that could outlive its block.
    return findBlock(guide(), binding_->consumerId());
}

} // namespace Plm::Eg
