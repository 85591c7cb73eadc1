/*
 * Builds the colour section on top of QuadsValueSection, handing it a factory that knows the
 * default colour and how to reach the quads block. The default constructor also prepares the block
 * and sets up the value; the loading constructor leaves the stored state to the base, and the
 * SyncTag one, used by createEmpty, adds nothing.
 */
#include "particle_layout_model/guide/sections/color.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/core/guide_blocks.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/value_defaults.h"
#include "particle_layout_model/guide/values/value_factory.h"
#include "particle_layout_model/props/prop_changer.h"

namespace Plm::Eg {

Color::Color(EmitterGuide& guide)
    : QuadsValueSection(guide, createFactory(guide))
{
    if (BlockConstructQuads* quads = quadsBlock(guide)) {
        quads->setColorExternal(true);
    }
    // Has to come before the next line, which dereferences the value and its first element.
    setDefaultValue(3);
    value()->valueAt(0).setShowAsColour(true);
}

Color::Color(EmitterGuide& guide, Sl::Loader& loader)
    : QuadsValueSection(guide, createFactory(guide), loader)
{
}

Color::Color(EmitterGuide& guide, SyncTag)
    : QuadsValueSection(guide, createFactory(guide))
{
}

Color::~Color() = default;

std::unique_ptr<ValueFactory> Color::createFactory(EmitterGuide& guide)
{
    auto factory = ValueFactory::make(guide, 7, ValueKind::Fixed, glm::vec3(1.0f), sameRanges(0.0f, 1.0f),
                                      sameCurves(linearCurve(1.0f, 1.0f)), straightPath());
    // The factory is made before the section's base is constructed, so the callbacks hold the
    // guide instead of the section. They look the block up at each call, and a missing block gives
    // a null changer.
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

std::unique_ptr<ReflectableBase> Color::createEmpty(EmitterGuide& guide) const
{
    return std::make_unique<Color>(guide, SyncTag{});
}

} // namespace Plm::Eg
