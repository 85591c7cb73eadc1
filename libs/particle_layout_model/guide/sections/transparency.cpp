#include "particle_layout_model/guide/sections/transparency.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/sections/quads_block.h"
#include "particle_layout_model/guide/values/value_defaults.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/value_factory.h"
#include "particle_layout_model/props/prop_changer.h"

#include "serializer/loader.h"
#include "serializer/saver.h"

namespace Plm::Eg {

namespace {

constexpr uint32_t BodyRevision = 2;
// The first stored revisions with the value list and with the collapsed state.
constexpr uint32_t MultiValueRevision = 2;
constexpr uint32_t CollapsedRevision = 1;

} // namespace

Transparency::Transparency(EmitterGuide& guide)
    : ReflectableBase(guide)
    , valid_(true)
{
    if (BlockConstructQuads* quads = quadsBlock(guide)) {
        quads->setAlphaExternal(true);
    }
    factory_ = createFactory(guide);
    value_ = std::make_unique<MultiValue>(guide, *factory_, 1);
}

Transparency::Transparency(EmitterGuide& guide, Sl::Loader& loader)
    : ReflectableBase(guide)
    , factory_(createFactory(guide))
{
    Sl::LoaderGroup group(loader, BodyRevision);
    loader.readBool(&valid_);
    if (group.version >= MultiValueRevision) {
        value_ = std::make_unique<MultiValue>(guide, *factory_, loader);
    } else {
        value_ = std::make_unique<MultiValue>(guide, *factory_, factory_->load(loader));
    }
    if (group.version >= CollapsedRevision) {
        loader.readBool(&collapsed_);
    }
}

Transparency::Transparency(EmitterGuide& guide, BareTag)
    : ReflectableBase(guide)
    , factory_(createFactory(guide))
{
}

Transparency::~Transparency() = default;

std::unique_ptr<ValueFactory> Transparency::createFactory(EmitterGuide& guide)
{
    auto factory = ValueFactory::make(guide, 10, 0, glm::vec3(1.0f), {{{0.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 1.0f}}},
                                      {linearCurve(0.0f, 1.0f), linearCurve(0.0f, 1.0f), linearCurve(0.0f, 1.0f)}, straightPath());
    EmitterGuide* g = &guide;
    factory->setBinding([g] { return g->constructBlockId(); }, BlockConstructQuads::AlphaKey,
                        [g]() -> std::unique_ptr<PropChangerBase> {
                            BlockConstructQuads* quads = quadsBlock(*g);
                            if (!quads) {
                                return nullptr;
                            }
                            return makePropChanger(quads->alphaProp(), *quads, &BlockConstructQuads::setAlpha);
                        });
    factory->setName("Transpar.", false);
    return factory;
}

void Transparency::readFromEmitter()
{
    valid_ = false;
    if (value_) {
        value_->readFromEmitter();
        valid_ = value_->isValid();
    }
}

void Transparency::writeToEmitter()
{
    if (valid_ && value_) {
        value_->writeToEmitter();
    }
}

void Transparency::removeBlocks()
{
    if (value_) {
        value_->removeBlocks();
    }
}

boost::optional<ConnectorRef> Transparency::outputConnector() const
{
    return value_ ? value_->outputConnector() : boost::none;
}

void Transparency::save(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, BodyRevision);
    saver.writeBool(nullptr, valid_);
    value_->save(saver);
    saver.writeBool(nullptr, collapsed_);
}

void Transparency::syncReflection(const Base& source)
{
    const auto& other = static_cast<const Transparency&>(source);
    valid_ = other.valid_;
    syncPart(value_, other.value_.get(), [this](const MultiValue& from) {
        return MultiValue::newMultiValue(from, guide(), *factory_);
    });
}

void Transparency::onEvent(const Event& event)
{
    if (value_) {
        value_->onEvent(event);
    }
}

void Transparency::collectValues(std::vector<Value*>& values) const
{
    if (value_) {
        value_->collectValues(values);
    }
}

std::unique_ptr<ReflectableBase> Transparency::createEmpty(EmitterGuide& guide) const
{
    return std::unique_ptr<ReflectableBase>(new Transparency(guide, BareTag{}));
}

} // namespace Plm::Eg
