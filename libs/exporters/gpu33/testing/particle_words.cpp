/*
 * Treats an effect's data image as one flat array of 32-bit words and picks the same word out of
 * each particle record of an emitter; the live count is taken from the "flags" words picked this
 * way.
 */
#include "exporters/gpu33/testing/particle_words.h"

#include "gpu33/v1.0/runtime/renderer/effect_inst.h"
#include "gpu33/v1.0/runtime/renderer/effect_model.h"
#include "gpu33/v1.0/runtime/renderer/testing/effect_fixture.h"

namespace Gpu33Test {

std::vector<uint32_t> attributeWords(const ::GPU33::EffectInst& effect, uint32_t emitter, const std::string& name,
                                     uint32_t component)
{
    return attributeWords(effect,
                          ::GPU33::Testing::readDataImage(effect.latestDataImage(), effect.particleDataWidth(),
                                                          effect.particleDataHeight()),
                          emitter, name, component);
}

std::vector<uint32_t> attributeWords(const ::GPU33::EffectInst& effect, const std::vector<uint32_t>& words,
                                     uint32_t emitter, const std::string& name, uint32_t component)
{
    const ::GPU33::EffectModel::Emitter& record = effect.model().emitter(emitter);
    // The attribute starts after the components of those listed before it: behind attributes of 3
    // and 1 components, a third starts at word 4.
    uint32_t offset = 0;
    for (const ::GPU33::EffectDesc::ParticleAttribute& attribute : record.attributes()) {
        if (attribute.name == name) {
            break;
        }
        offset += static_cast<uint32_t>(attribute.componentCount);
    }
    offset += component;
    // The stride comes in bytes and is used in words. With first row 2, width 256 and a stride of
    // 48 bytes, slot 3 starts at word 512 + 3 * 12 = 548.
    const size_t first = size_t{effect.firstDataRow(emitter)} * effect.particleDataWidth();
    const uint32_t stride = record.feedbackStride() / 4;
    std::vector<uint32_t> result;
    for (int32_t slot = 0; slot < record.capacity(); ++slot) {
        result.push_back(words.at(first + size_t(slot) * stride + offset));
    }
    return result;
}

uint32_t liveParticles(const ::GPU33::EffectInst& effect, uint32_t emitter)
{
    return ::GPU33::Testing::liveCount(attributeWords(effect, emitter, "flags"));
}

} // namespace Gpu33Test
