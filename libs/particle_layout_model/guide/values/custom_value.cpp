/*
 * Implements a named value that other values of the guide can draw on. The work on blocks is
 * passed to an inner MultiValue, made through a factory that carries this object's name and id.
 * The precedes method orders custom values against each other and against ordinary values, so that
 * links between them cannot form a cycle.
 */
#include "particle_layout_model/guide/values/custom_value.h"

#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/values/custom_value_list.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/value_defaults.h"
#include "particle_layout_model/guide/values/value_factory.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

#include <glm/vec3.hpp>

#include <algorithm>
#include <limits>

namespace Plm::Eg {

namespace {

constexpr uint32_t BodyRevision = 0;
// Custom values are evaluated before anything per particle.
constexpr int32_t Level = 2;
constexpr ValueKind DefaultKind = ValueKind::Random;

} // namespace

CustomValue::CustomValue(EmitterGuide& guide, uint8_t dimensions)
    : BaseDimensions(guide, dimensions)
    , valid_(true)
    , id_(randomUuid())
    , name_(DefaultName)
{
    // The factory copies in id_ and name_, so both must be set before this call, and the
    // MultiValue needs the factory.
    buildFactory();
    value_ = std::make_unique<MultiValue>(guide, *factory_, dimensions);
}

CustomValue::CustomValue(EmitterGuide& guide, Sl::Loader& loader)
    : BaseDimensions(guide, loader)
{
    Sl::LoaderGroup group(loader, BodyRevision);
    loader.readBool(&valid_);
    Sl::loadUuid(loader, id_);
    Sl::loadString(loader, name_);
    // The id and name have just been read, and the factory must exist before the MultiValue can
    // load its own data.
    buildFactory();
    value_ = std::make_unique<MultiValue>(guide, *factory_, loader);
}

CustomValue::CustomValue(EmitterGuide& guide, SyncTag)
    : BaseDimensions(guide)
{
}

CustomValue::~CustomValue() = default;

void CustomValue::buildFactory()
{
    factory_ = ValueFactory::make(guide(), Level, DefaultKind, glm::vec3(0.0f), sameRanges(0.0f, 1.0f),
                                  sameCurves(linearCurve(0.0f, 1.0f)), straightPath());
    factory_->setName(name_, true);
    factory_->setCustomValueId(id_);
}

void CustomValue::rename(const std::string& name)
{
    name_ = name;
    if (factory_) {
        factory_->setName(name_, true);
    }
    // Sent after the new name is in place here and in the factory, so a listener that looks either
    // up finds the new one.
    guide().sendEvent(EventCustomValueRenamed(id_, name_));
}

int32_t CustomValue::effectiveValueType() const
{
    // The lowest integer stands for no elements, so a custom value without any compares below
    // every real level. Elements at levels 2 and 10 give 10.
    int32_t result = std::numeric_limits<int32_t>::min();
    if (!value_) {
        return result;
    }
    for (size_t i = 0; i < value_->size(); ++i) {
        result = std::max(result, static_cast<int32_t>(value_->valueAt(i).effectiveLevel()));
    }
    return result;
}

bool CustomValue::precedes(const Value& value) const
{
    const auto ownerId = value.customValueId();
    if (!ownerId) {
        // An ordinary value needs a strictly higher level: a custom value of type 2 may feed a
        // value at level 10, but not one at level 2.
        return effectiveValueType() < static_cast<int32_t>(value.effectiveLevel());
    }
    const CustomValueList* list = guide().customValues();
    const CustomValue* owner = list ? list->findById(*ownerId) : nullptr;
    if (!owner) {
        // The value's own custom value is gone: nothing can be ordered against it.
        return false;
    }
    const int32_t a = owner->effectiveValueType();
    const int32_t b = effectiveValueType();
    // The lower type goes first, and equal types fall back to list order. With both at type 2, the
    // one at index 0 may feed the one at index 1 but not the reverse. The strict comparison also
    // stops a custom value from feeding itself.
    if (b != a) {
        return b < a;
    }
    const auto ownIndex = list->indexOf(id_);
    const auto ownerIndex = list->indexOf(owner->id_);
    return ownIndex && ownerIndex && *ownIndex < *ownerIndex;
}

bool CustomValue::isUsable(const Value& value) const
{
    // A curve takes a single number as its argument, so custom values with more than one component
    // are refused.
    return valid_ && dimensions() <= 1 && precedes(value);
}

bool CustomValue::isUsableSameDimensions(const Value& value) const
{
    return valid_ && value.dimensions() == dimensions() && precedes(value);
}

void CustomValue::readFromEmitter()
{
    valid_ = false;
    if (!value_) {
        return;
    }
    value_->readFromEmitter();
    // Validity follows the inner value, so it has to be read first.
    valid_ = value_->isValid();
}

void CustomValue::writeToEmitter()
{
    if (valid_ && value_) {
        value_->writeToEmitter();
    }
}

void CustomValue::removeBlocks()
{
    if (value_) {
        value_->removeBlocks();
    }
}

boost::optional<ConnectorRef> CustomValue::outputConnector() const
{
    return value_ ? value_->outputConnector() : boost::none;
}

void CustomValue::syncReflection(const Base& source)
{
    const auto& other = static_cast<const CustomValue&>(source);
    BaseDimensions::syncReflection(source);
    valid_ = other.valid_;
    id_ = other.id_;
    name_ = other.name_;
    // An object made with SyncTag has no factory yet. It is built after the id and name are
    // copied, since buildFactory uses both, and syncPart needs it below.
    if (!factory_) {
        buildFactory();
    }
    syncPart(value_, other.value_.get(), *factory_);
}

void CustomValue::forEachPart(const PartVisitor& visit) const
{
    visitParts(visit, value_);
}

void CustomValue::reshape(uint8_t dimensions)
{
    // Updates are held back while the inner value changes its count; setDimensions stores the new
    // count here once this returns.
    auto lock = guide().lockUpdates();
    if (value_) {
        value_->setDimensions(dimensions);
    }
}

void CustomValue::saveBody(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, BodyRevision);
    saver.writeBool(nullptr, valid_);
    Sl::saveUuid(nullptr, saver, id_);
    Sl::saveString(nullptr, saver, name_);
    // The value must exist by now: it is used without a check, and the loading constructor expects
    // its data right after the name.
    value_->save(saver);
}

} // namespace Plm::Eg
