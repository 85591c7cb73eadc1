// The texts of the layer passes of sorted drawing. Each vertex handles the particle slots 2v and
// 2v + 1 and captures one key per slot: a layer of 0 to 1023, or numLayers for a slot whose
// particle is not alive; the first slot's key in bits 0-15, the second's in bits 16-31.
#include "exporters/gpu33/library/library_bodies.h"

namespace Plm::GPU33::LibraryBodies {

// The distance is a plain dot product without the camera position; that constant offset cancels
// out because the previous bounds were measured the same way. With bounds 10 and 20, a particle at
// 15 gives x = 0.5 and 0.5 * 1023 = 511.5, cut to layer 511. Particles that left the previous
// bounds are clamped to layer 0 or 1023. The key 1024 needs 11 bits, so the two halves cannot
// overlap when combined. With an odd uniMaxNumParticles the last vertex has no second slot and its
// high half stays 0. If neither slot is alive, x = -2 puts the point outside the clip volume, so
// no bounds are written.
const char* const CalcDepthLayersVertex =
    R"(// Red holds minus the smallest, green the largest camera distance of the previous pass.
uniform sampler2D uniMinMaxBuf;
uniform vec3 uniCameraDir;
uniform uint uniMaxNumParticles;

flat out float vsoutMinMax_x;
flat out float vsoutMinMax_y;
flat out uint vsoutDepthLayer;

float distToCamera;
uint layerIndex;
const uint numLayers = 1024u;

bool processParticle(uint globPartIndex)
{
    uint flagsDisp = initPdiPtr(globPartIndex).y;
    if ((dataUint(_pdiPtr + flagsDisp) & 3u) != PARTICLE_STATE_ALIVE)
        return false;
    vec4 minMax = texelFetch(uniMinMaxBuf, ivec2(0, 0), 0);
    float minDist = -minMax.r;
    float maxDist = minMax.g;
    distToCamera = dot(dataVec3(_pdiPtr + 0u), uniCameraDir);
    // A range of one distance (a single particle) is no division by zero.
    float x = (distToCamera - minDist) / max(maxDist - minDist, 1e-6);
    layerIndex = uint(clamp(x, 0.0, 1.0) * float(numLayers - 1u));
    return true;
}

void main()
{
    uint first = 2u * uint(gl_VertexID);
    float minimum = 3.402823466e+38;
    float maximum = -3.402823466e+38;
    uint combined = numLayers;
    float dontDraw = 1.0;
    if (processParticle(first))
    {
        minimum = distToCamera;
        maximum = distToCamera;
        combined = layerIndex;
        dontDraw = 0.0;
    }
    if (first + 1u < uniMaxNumParticles)
    {
        if (processParticle(first + 1u))
        {
            minimum = min(minimum, distToCamera);
            maximum = max(maximum, distToCamera);
            combined |= layerIndex << 16u;
            dontDraw = 0.0;
        }
        else
            combined |= numLayers << 16u;
    }
    vsoutDepthLayer = combined;
    vsoutMinMax_x = -minimum;
    vsoutMinMax_y = maximum;
    gl_Position = vec4(-2.0 * dontDraw, 0.0, 0.0, 1.0);
    gl_PointSize = 1.0;
}
)";

// Passes on the channel layout that the vertex stage reads back from uniMinMaxBuf: red is the
// negated minimum, green the maximum. With the minimum negated, the larger value is the wider
// bound in both channels.
const char* const CalcDepthLayersFragment = R"(flat in float vsoutMinMax_x;
flat in float vsoutMinMax_y;

out vec4 FragColor;

void main()
{
    FragColor = vec4(vsoutMinMax_x, vsoutMinMax_y, 0.0, 0.0);
}
)";

// Packs two slots per vertex as the depth variant does, but the range comes from uniMaxAge, so no
// bounds of an earlier pass are needed. An age of 1.5 with uniMaxAge 3.0 gives 0.5 * 1023, cut to
// layer 511; ages above uniMaxAge share layer 1023. The division relies on uniMaxAge being above
// 0. The attribute offset is looked up by the emitter index from initPdiPtr, because the place of
// "Lifetime" in the record can differ between emitters.
const char* const CalcAgeLayersVertex = R"(uniform float uniMaxAge;
uniform uint uniMaxNumParticles;
// Per emitter, the offset of its "Lifetime" attribute in the particle record.
uniform uint uniLifetimeDisps[MAX_EMITTERS];

flat out float vsoutValue;
flat out uint vsoutDepthLayer;

uint layerIndex;
const uint numLayers = 1024u;

bool processParticle(uint globPartIndex)
{
    uvec2 emitterIndexFlagsDisp = initPdiPtr(globPartIndex);
    if ((dataUint(_pdiPtr + emitterIndexFlagsDisp.y) & 3u) != PARTICLE_STATE_ALIVE)
        return false;
    float particleAge = dataFloat(_pdiPtr + uniLifetimeDisps[emitterIndexFlagsDisp.x]);
    layerIndex = uint(clamp(particleAge / uniMaxAge, 0.0, 1.0) * float(numLayers - 1u));
    return true;
}

void main()
{
    uint first = 2u * uint(gl_VertexID);
    uint combined = numLayers;
    float dontDraw = 1.0;
    if (processParticle(first))
    {
        combined = layerIndex;
        dontDraw = 0.0;
    }
    if (first + 1u < uniMaxNumParticles)
    {
        if (processParticle(first + 1u))
        {
            combined |= layerIndex << 16u;
            dontDraw = 0.0;
        }
        else
            combined |= numLayers << 16u;
    }
    vsoutDepthLayer = combined;
    vsoutValue = 0.0;
    gl_Position = vec4(-2.0 * dontDraw, 0.0, 0.0, 1.0);
    gl_PointSize = 1.0;
}
)";

// The keys leave through the vertex stage's captured output, so the colour carries no information
// here; vsoutValue just matches the vertex stage's output.
const char* const CalcAgeLayersFragment = R"(flat in float vsoutValue;

out vec4 FragColor;

void main()
{
    FragColor = vec4(0.0, 0.0, 0.0, 0.0);
}
)";

} // namespace Plm::GPU33::LibraryBodies
