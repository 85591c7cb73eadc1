#include "particle_layout_model/guide/sections/color.h"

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

Color::Color(EmitterGuide& guide)
    : ReflectableBase(guide)
    , valid_(true)
{
    if (BlockConstructQuads* quads = quadsBlock(guide)) {
        quads->setColorExternal(true);
    }
    factory_ = createFactory(guide);
    value_ = std::make_unique<MultiValue>(guide, *factory_, 3);
    value_->valueAt(0).setShowAsColour(true);
}

Color::Color(EmitterGuide& guide, Sl::Loader& loader)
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

Color::Color(EmitterGuide& guide, BareTag)
    : ReflectableBase(guide)
    , factory_(createFactory(guide))
{
}

Color::~Color() = default;

std::unique_ptr<ValueFactory> Color::createFactory(EmitterGuide& guide)
{
    auto factory = ValueFactory::make(guide, 7, 0, glm::vec3(1.0f), {{{0.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 1.0f}}},
                                      {linearCurve(1.0f, 1.0f), linearCurve(1.0f, 1.0f), linearCurve(1.0f, 1.0f)}, straightPath());
    EmitterGuide* g = &guide;
    factory->setBinding([g] { return g->constructBlockId(); }, BlockConstructQuads::ColorKey,
                        [g]() -> std::unique_ptr<PropChangerBase> {
                            BlockConstructQuads* quads = quadsBlock(*g);
                            if (!quads) {
                                return nullptr;
                            }
                            return makePropChanger(quads->colorProp(), *quads, &BlockConstructQuads::setColor);
                        });
    factory->setName("Color", false);
    return factory;
}

void Color::readFromEmitter()
{
    valid_ = false;
    if (value_) {
        value_->readFromEmitter();
        valid_ = value_->isValid();
    }
}

void Color::writeToEmitter()
{
    if (valid_ && value_) {
        value_->writeToEmitter();
    }
}

void Color::removeBlocks()
{
    if (value_) {
        value_->removeBlocks();
    }
}

boost::optional<ConnectorRef> Color::outputConnector() const
{
    return value_ ? value_->outputConnector() : boost::none;
}

void Color::save(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, BodyRevision);
    saver.writeBool(nullptr, valid_);
    value_->save(saver);
    saver.writeBool(nullptr, collapsed_);
}

void Color::syncReflection(const Base& source)
{
    const auto& other = static_cast<const Color&>(source);
    valid_ = other.valid_;
    syncPart(value_, other.value_.get(), [this](const MultiValue& from) {
        return MultiValue::newMultiValue(from, guide(), *factory_);
    });
}

void Color::onEvent(const Event& event)
{
    if (value_) {
        value_->onEvent(event);
    }
}

void Color::collectValues(std::vector<Value*>& values) const
{
    if (value_) {
        value_->collectValues(values);
    }
}

std::unique_ptr<ReflectableBase> Color::createEmpty(EmitterGuide& guide) const
{
    return std::unique_ptr<ReflectableBase>(new Color(guide, BareTag{}));
}

} // namespace Plm::Eg
