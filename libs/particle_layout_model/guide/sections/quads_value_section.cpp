/*
 * Gives the quads sections their shared behaviour around one MultiValue: creating, loading,
 * syncing and saving it, and forwarding emitter reads and writes to it. Derived classes supply the
 * factory, which is kept for the section's lifetime because loading, default creation and syncing
 * all build on it. The valid flag follows the value on each read and gates writing.
 */
#include "particle_layout_model/guide/sections/quads_value_section.h"

#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/value_factory.h"

#include "serializer/loader.h"
#include "serializer/saver.h"

namespace Plm::Eg {

namespace {

constexpr uint32_t BodyRevision = 2;
// The first stored revisions with the value list and with the collapsed state.
constexpr uint32_t MultiValueRevision = 2;
constexpr uint32_t CollapsedRevision = 1;

} // namespace

QuadsValueSection::QuadsValueSection(EmitterGuide& guide, std::unique_ptr<ValueFactory> factory)
    : ReflectableBase(guide)
    , factory_(std::move(factory))
{
}

QuadsValueSection::QuadsValueSection(EmitterGuide& guide, std::unique_ptr<ValueFactory> factory, Sl::Loader& loader)
    : ReflectableBase(guide)
    , factory_(std::move(factory))
{
    Sl::LoaderGroup group(loader, BodyRevision);
    loader.readBool(&valid_);
    // The last argument tells whether the body holds a value list. A revision 1 body has the older
    // value form followed by the collapsed flag, and a revision 0 body ends after the value.
    value_ = loadMultiValue(*factory_, loader, group.version >= MultiValueRevision);
    if (group.version >= CollapsedRevision) {
        loader.readBool(&collapsed_);
    }
}

QuadsValueSection::~QuadsValueSection() = default;

void QuadsValueSection::setDefaultValue(int components)
{
    valid_ = true;
    value_ = std::make_unique<MultiValue>(guide(), *factory_, components);
}

void QuadsValueSection::readFromEmitter()
{
    // Without a value the section stays invalid, so writeToEmitter will skip it.
    valid_ = false;
    if (value_) {
        value_->readFromEmitter();
        valid_ = value_->isValid();
    }
}

void QuadsValueSection::writeToEmitter()
{
    if (valid_ && value_) {
        value_->writeToEmitter();
    }
}

void QuadsValueSection::removeBlocks()
{
    // Removal does not look at valid_, unlike writing: the call is passed on even for an invalid
    // section.
    if (value_) {
        value_->removeBlocks();
    }
}

boost::optional<ConnectorRef> QuadsValueSection::outputConnector() const
{
    return value_ ? value_->outputConnector() : boost::none;
}

void QuadsValueSection::save(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, BodyRevision);
    saver.writeBool(nullptr, valid_);
    value_->save(saver);
    saver.writeBool(nullptr, collapsed_);
}

void QuadsValueSection::syncReflection(const Base& source)
{
    const auto& other = static_cast<const QuadsValueSection&>(source);
    valid_ = other.valid_;
    // The part is synced with this section's own factory, not the source's.
    syncPart(value_, other.value_.get(), *factory_);
}

void QuadsValueSection::forEachPart(const PartVisitor& visit) const
{
    visitParts(visit, value_);
}

} // namespace Plm::Eg
