/*
 * Ties an opacity value to the alpha property of the guide's quads block. Every constructor passes
 * the result of createFactory to QuadsValueSection, and the factory's binding says which block,
 * input key and property changer belong to the value. The binding finds the block by lookup when
 * it is called, so no block pointer is held here.
 */
#include "particle_layout_model/guide/sections/transparency.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/core/guide_blocks.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/value_defaults.h"
#include "particle_layout_model/guide/values/value_factory.h"
#include "particle_layout_model/props/prop_changer.h"

namespace Plm::Eg {

Transparency::Transparency(EmitterGuide& guide)
    : QuadsValueSection(guide, createFactory(guide))
{
    // With no quads block this step is skipped, and the default value of 1 is set all the same.
    if (BlockConstructQuads* quads = quadsBlock(guide)) {
        quads->setAlphaExternal(true);
    }
    setDefaultValue(1);
}

Transparency::Transparency(EmitterGuide& guide, Sl::Loader& loader)
    : QuadsValueSection(guide, createFactory(guide), loader)
{
}

Transparency::Transparency(EmitterGuide& guide, SyncTag)
    : QuadsValueSection(guide, createFactory(guide))
{
}

Transparency::~Transparency() = default;

std::unique_ptr<ValueFactory> Transparency::createFactory(EmitterGuide& guide)
{
    auto factory = ValueFactory::make(guide, 10, ValueKind::Fixed, glm::vec3(1.0f), sameRanges(0.0f, 1.0f),
                                      sameCurves(linearCurve(0.0f, 1.0f)), straightPath());
    // The lambdas keep this raw pointer, so the guide has to outlive the factory.
    EmitterGuide* g = &guide;
    factory->setBinding([g] { return g->constructBlockId(); }, BlockConstructQuads::AlphaKey,
                        [g]() -> std::unique_ptr<PropChangerBase> {
                            // A null changer tells the caller that there is no quads block to
                            // write to.
                            BlockConstructQuads* quads = quadsBlock(*g);
                            if (!quads) {
                                return nullptr;
                            }
                            return makePropChanger(quads->alphaProp(), *quads, &BlockConstructQuads::setAlpha);
                        });
    factory->setName("Transpar.", false);
    return factory;
}

std::unique_ptr<ReflectableBase> Transparency::createEmpty(EmitterGuide& guide) const
{
    return std::make_unique<Transparency>(guide, SyncTag{});
}

} // namespace Plm::Eg
