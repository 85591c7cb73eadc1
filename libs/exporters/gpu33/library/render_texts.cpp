// The texts of the render stages: the context block and colour helpers, the geometry of point
// sprites and of quads, and the fragment colour of both.
#include "exporters/gpu33/library/library_bodies.h"

namespace Plm::GPU33::LibraryBodies {

// In std140 a vec3 is aligned to 16 bytes, and the scalar after it fills the last 4: the pairs
// start at 0, 16, 32 and 48, the matrix at 64, 128 bytes in all. The buffer's writer must keep
// this layout. clampedColor selects with a boolean mix, so a NaN, for which greaterThan is false,
// yields 0. gridQuadTexCoords returns the lower left corner and the size: index 5 in a 4 by 2 grid
// is column 1, row 1, giving (0.25, 0.0, 0.25, 0.5). The added 0.5 keeps rounding in the division
// from reaching the wrong row.
const char* const RenderVertex = R"(layout (std140) uniform ContextBlock
{
    vec3 uniCameraPos;
    float _u_n_u_s_e_d_;
    vec3 uniCameraUp;
    uint uniWindowSizeX;
    vec3 uniCameraDir;
    uint uniWindowSizeY;
    vec3 uniCameraRight;
    float _u_n_u_s_e_d_2;
    mat4 uniViewProjMatrix;
};

// At or above 0 the colour multiplier of the Normal and Add blend modes; below 0 the Multiply
// blend mode, which takes no multiplier.
uniform float uniColorMultiplier;
uniform mat4 uniModelMatrix;

// The colour as the runtime keeps it at a vertex: each channel held within [0, 1], one that is not
// a number 0 (an alpha that is not a number draws nothing).
vec4 clampedColor(vec4 color)
{
    return mix(vec4(0.0), min(color, vec4(1.0)), greaterThan(color, vec4(0.0)));
}

vec4 multipliedColor(vec4 color)
{
    color = clampedColor(color);
    if (uniColorMultiplier < 0.0)
        return color;
    return vec4(color.rgb * uniColorMultiplier, color.a);
}

smooth out vec4 vsoutColor;
flat out uint vsoutTexIndex;

vec4 wholeQuadTexRange = vec4(0, 0, 1, 1);

// The texture rectangle of cell gridIndex of a grid, rows counted from the top: the cell the
// index lies in, an index outside the grid taking the cell at its nearest end, one that is not a
// number the first.
vec4 gridQuadTexCoords(vec2 gridSize, float gridIndex)
{
    float cell = gridIndex > 0.0 ? floor(min(gridIndex, gridSize.x * gridSize.y - 1.0)) : 0.0;
    float gy = floor((cell + 0.5) / gridSize.x);
    float gx = cell - gy * gridSize.x;
    float w = 1.0 / gridSize.x;
    float h = 1.0 / gridSize.y;
    float left = gx * w;
    float top = 1.0 - gy * h;
    return vec4(left, top - h, w, h);
}
)";

// A point sprite is square, so size2.y is ignored, and the origin is applied by moving the centre:
// 0.5 leaves it in place. Half the size is projected along the camera's up axis. Clip space spans
// 2 units over the window height, so that half extent times the height is the full size in pixels:
// 0.1 at a height of 1000 gives 100. vertexIndex is not needed here but keeps the parameter list
// equal to that of the quad version. A discarded vertex is placed outside the clip volume.
const char* const RenderVertexPoints = R"(flat out vec4 vsoutTexRange;

// One point sprite facing the camera, sized in pixels from the particle's size.
void makeGeometryVertexFacedNoRot(uint vertexIndex, vec3 position, vec2 origin, vec2 size2, vec4 color, vec4 texRange)
{
    vec3 xaxis = uniCameraRight;
    vec3 yaxis = uniCameraUp;
    vsoutColor = multipliedColor(color);
    vsoutTexRange = texRange;
    float size = size2.x;
    position -= (xaxis * (origin.x - 0.5) + yaxis * (origin.y - 0.5)) * size;
    mat4 m = uniViewProjMatrix * uniModelMatrix;
    vec4 corner = m * vec4(position + uniCameraUp * size * 0.5, 1.0);
    vec4 screen = m * vec4(position, 1.0);
    gl_PointSize = abs(corner.y / corner.w - screen.y / screen.w) * float(uniWindowSizeY);
    gl_Position = screen;
}

void discardVertex()
{
    gl_PointSize = 1.0;
    gl_Position = vec4(-2.0, -2.0, 0.0, 1.0);
}
)";

// In a triangle strip the doubled first and last vertices make zero-area triangles between one
// quad and the next, so quads need no restart. The corner offsets run from -origin to 1 - origin:
// with origin (0.5, 0.5) bottom-left is (-0.5, -0.5), with (0, 0) it is (0, 0) and top-right (1,
// 1). The axes arrive already scaled by the size. In makeGeometryVertexFaced s is the negated
// sine, so 90 degrees turns the x axis to minus up and the y axis to right, clockwise on screen.
// discardVertex must hit all six vertices of a quad, which then collapses to one point.
const char* const RenderVertexQuads = R"(smooth out vec2 vsoutTexCoord;

// Per vertex of a quad: top-left twice, bottom-left, top-right, bottom-right twice.
const float _xOriginMul[6] = float[6](-1.0, -1.0, -1.0, 0.0, 0.0, 0.0);
const float _yOriginMul[6] = float[6](0.0, 0.0, -1.0, 0.0, -1.0, -1.0);
const float _xInvOriginMul[6] = float[6](0.0, 0.0, 0.0, 1.0, 1.0, 1.0);
const float _yInvOriginMul[6] = float[6](1.0, 1.0, 0.0, 1.0, 0.0, 0.0);
const vec2 _texCoord[6] = vec2[6](vec2(0.0, 1.0), vec2(0.0, 1.0), vec2(0.0, 0.0), vec2(1.0, 1.0), vec2(1.0, 0.0),
                                  vec2(1.0, 0.0));

// One corner of the quad spanned by the axes, with the origin point at position.
void makeAxesGeometryVertex(uint vertexIndex, vec3 position, vec2 origin, vec3 xaxis, vec3 yaxis, 
    vec4 color, vec4 texRange)
{
    vsoutColor = multipliedColor(color);
    vec2 o = vec2(_xOriginMul[vertexIndex], _yOriginMul[vertexIndex]) * origin
             + vec2(_xInvOriginMul[vertexIndex], _yInvOriginMul[vertexIndex]) * (vec2(1.0) - origin);
    gl_Position = uniViewProjMatrix * uniModelMatrix * vec4(position + o.x * xaxis + o.y * yaxis, 1.0);
    vsoutTexCoord = _texCoord[vertexIndex] * texRange.zw + texRange.xy;
}

void makeGeometryVertexFacedNoRot(uint vertexIndex, vec3 position, vec2 origin, vec2 size, vec4 color, vec4 texRange)
{
    makeAxesGeometryVertex(vertexIndex, position, origin, uniCameraRight * size.x,
                           uniCameraUp * size.y, color, texRange);
}

// Facing the camera, turned by angle degrees.
void makeGeometryVertexFaced(uint vertexIndex, vec3 position, vec2 origin, float angle, vec2 size, vec4 color, vec4 texRange)
{
    float a = _Math_deg2rad(angle);
    float s = -sin(a);
    float c = cos(a);
    vec3 xaxis = uniCameraRight * c + uniCameraUp * s;
    vec3 yaxis = -uniCameraRight * s + uniCameraUp * c;
    makeAxesGeometryVertex(vertexIndex, position, origin, xaxis * size.x, yaxis * size.y, color, texRange);
}

// Turned freely by the rotation quaternion.
void makeGeometryVertexFree(uint vertexIndex, vec3 position, vec2 origin, vec4 rotation, vec2 size, vec4 color, 
    vec4 texRange)
{
    vec3 xaxis;
    vec3 yaxis;
    vec3 zaxis;
    _Math_quat2axes(xaxis, yaxis, zaxis, rotation);
    makeAxesGeometryVertex(vertexIndex, position, origin, xaxis * size.x, yaxis * size.y, color, texRange);
}

void discardVertex()
{
    gl_Position = vec4(-2.0, -2.0, 0.0, 1.0);
}
)";

// Here the sign of uniColorMultiplier selects the blend formula; its value was already applied to
// the colour in the vertex stage. vsoutTexIndex has to be flat, as GLSL does not interpolate
// integers.
const char* const RenderFragment = R"(uniform float uniColorMultiplier;
flat in uint vsoutTexIndex;
smooth in vec4 vsoutColor;
out vec4 FragColor;
)";

// gl_PointCoord counts y downwards from the top by default, while the texture rectangle starts at
// its lower edge, hence the flip: the sprite's top-left corner reads at xy + (0, w), the top of
// the cell. The 1.0 in the vec3 makes the third column of map a translation.
const char* const RenderFragmentPoints = R"(flat in vec4 vsoutTexRange;

vec4 getResultColor(sampler2D tex, mat3x2 map)
{
    vec2 uv = vec2(gl_PointCoord.x, 1.0 - gl_PointCoord.y);
    return texture(tex, map * vec3(vsoutTexRange.xy + uv * vsoutTexRange.zw, 1.0)) * vsoutColor;
}
)";

// The vertex stage already placed the coordinates inside the texture rectangle, so only map is
// left to apply. The name and signature equal those of the point version, so that the same
// makeFragColor can follow either text.
const char* const RenderFragmentQuads = R"(smooth in vec2 vsoutTexCoord;

vec4 getResultColor(sampler2D tex, mat3x2 map)
{
    return texture(tex, map * vec3(vsoutTexCoord, 1.0)) * vsoutColor;
}
)";

// Must come after a text that defines getResultColor. With premultiplied textures the colour
// already contains the texture's alpha, so just the vertex alpha is still to be multiplied in. In
// the Multiply mode an alpha of 0 gives white, which leaves the target unchanged when multiplied;
// a channel of 0.2 at alpha 0.5 gives 0.6.
const char* const MakeFragColor = R"(// In the Multiply blend mode the colour is blended towards white by its alpha.
void makeFragColor(sampler2D tex, mat3x2 map)
{
    vec4 r = getResultColor(tex, map);
#ifdef TEX_PREMULTIPLIED_ALPHA
    r.rgb *= vsoutColor.a;
#endif
    if (uniColorMultiplier < 0.0)
        FragColor = vec4(mix(vec3(1.0, 1.0, 1.0), r.rgb, r.a), 1.0);
    else
        FragColor = r;
}
)";

} // namespace Plm::GPU33::LibraryBodies
