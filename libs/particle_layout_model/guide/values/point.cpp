/*
 * Keeps a three-component value list together with the factory that makes its values, and passes
 * the emitter operations on to that list. The list comes from create, from a loaded stream or from
 * a sync with a source point. Reading from the emitter renews the validity flag from the list, and
 * writing relies on that flag.
 */
#include "particle_layout_model/guide/values/point.h"

#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/value_factory.h"
#include "particle_layout_model/guide/values/values_base.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"
#include "serializer/vector_serializers.h"

#include <glm/vec3.hpp>

namespace Plm::Eg {

namespace {

// Written by save and tested in load: 0 is a bare vector, 1 a vector with an optional override, 2
// and up a value list. A change to what save writes needs a new number and a branch in load.
constexpr uint32_t PointRevision = 3;

} // namespace

Point::Point(EmitterGuide& guide, std::unique_ptr<ValueFactory> factory, SyncTag)
    : ReflectableBase(guide)
    , factory_(std::move(factory))
{
}

Point::Point(EmitterGuide& guide, Sl::Loader& loader, std::unique_ptr<ValueFactory> factory)
    : ReflectableBase(guide)
    , factory_(std::move(factory))
{
    load(loader);
}

Point::Point(EmitterGuide& guide, std::unique_ptr<ValueFactory> factory, std::unique_ptr<MultiValue> values)
    : ReflectableBase(guide)
    , valid_(true)
    , factory_(std::move(factory))
    , values_(std::move(values))
{
}

// Defined here because the header only forward-declares the two owned types, and unique_ptr needs
// them complete to delete them.
Point::~Point() = default;

std::unique_ptr<Point> Point::create(EmitterGuide& guide, std::unique_ptr<ValueFactory> factory)
{
    auto point = std::make_unique<Point>(guide, std::move(factory), SyncTag{});
    point->valid_ = true;
    // Uses the point's own factory, since the argument was moved from above.
    point->values_ = std::make_unique<MultiValue>(guide, *point->factory_, 3);
    return point;
}

void Point::load(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, PointRevision);
    if (group.version >= 2) {
        loader.readBool(&valid_);
        values_ = loadMultiValue(*factory_, loader, group.version >= 3);
        return;
    }
    // The oldest forms held one reflected vector; its effective value becomes the fixed default of
    // a fresh value list.
    bool unusedFlag = false;
    // The flag and the id are read only to move the loader on to the vector.
    loader.readBool(&unusedFlag);
    boost::uuids::uuid unusedId{};
    Sl::loadUuid(loader, unusedId);
    glm::vec3 vector(0.0f);
    if (group.version == 1) {
        Sl::LoaderGroup refl(loader, 0);
        Sl::loadVec3(loader, vector);
        Sl::LoaderGroup overrideGroup(loader, 0);
        bool hasOverride = false;
        loader.readBool(&hasOverride);
        // A stored override replaces the source: source (1, 2, 3) with override (4, 5, 6) gives
        // (4, 5, 6).
        if (hasOverride) {
            Sl::loadVec3(loader, vector);
        }
    } else {
        Sl::loadVec3(loader, vector);
    }
    // Must come before the list is built, because the list takes its defaults from this factory.
    factory_->setFixedDefault(vector);
    values_ = std::make_unique<MultiValue>(guide(), *factory_, 3);
    valid_ = true;
}

void Point::onReflectionDetached()
{
    if (!values_) {
        return;
    }
    for (size_t i = 0; i < values_->size(); ++i) {
        if (Value::ValuesBase* kind = values_->valueAt(i).kindObject()) {
            kind->onReflectionDetached();
        }
    }
}

void Point::readFromEmitter()
{
    // Cleared first, so that a point without a list ends up invalid.
    valid_ = false;
    if (!values_) {
        return;
    }
    values_->readFromEmitter();
    valid_ = values_->isValid();
}

void Point::writeToEmitter()
{
    if (valid_ && values_) {
        values_->writeToEmitter();
    }
}

void Point::removeBlocks()
{
    if (values_) {
        values_->removeBlocks();
    }
}

boost::optional<ConnectorRef> Point::outputConnector() const
{
    if (!values_) {
        return boost::none;
    }
    return values_->outputConnector();
}

void Point::save(Sl::Saver& saver) const
{
    // The flag, then the list: the order load expects from revision 2 on.
    Sl::SaverGroup group(saver, PointRevision);
    saver.writeBool(nullptr, valid_);
    values_->save(saver);
}

void Point::syncReflection(const Base& source)
{
    const auto& other = static_cast<const Point&>(source);
    valid_ = other.valid_;
    syncPart(values_, other.values_.get(), *factory_);
}

void Point::forEachPart(const PartVisitor& visit) const
{
    visitParts(visit, values_);
}

std::unique_ptr<ReflectableBase> Point::createEmpty(EmitterGuide& guide) const
{
    // The new point stays invalid until syncReflection fills it.
    return std::make_unique<Point>(guide, factory_->clone(guide, boost::none), SyncTag{});
}

} // namespace Plm::Eg
