/*
 * Joins a linked vec2 and a float z into a vec3.
 */
#include "particle_system/func/func_conv2to3.h"

namespace Ps {

FuncConv2to3* FuncConv2to3::create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator)
{
    InputDesc<glm::vec2>* input = context.readConnection<glm::vec2>(loader);
    // Unlike the plain link above, this read may take memory from the allocator, so measure adds
    // the size from measureInput. Both functions must read the vec2 link first and z second.
    InputDesc<float>* z = context.readInput<float>(loader, allocator);
    return allocator.construct<FuncConv2to3>(Inputs{input, z}, allocator);
}

uint32_t FuncConv2to3::measure(Sl::Loader& loader)
{
    uint32_t size = operationSize<FuncConv2to3>(1);
    EmitterBuildContext::skipConnection(loader);
    size = addSizes(size, EmitterBuildContext::measureInput(loader));
    return size;
}

glm::vec3 FuncConv2to3::apply(const glm::vec2& input, float z)
{
    return glm::vec3(input.x, input.y, z);
}

} // namespace Ps
