/*
 * Finds the names of a context's GL objects by having the context bind them and then asking GL
 * what is bound.
 */
#include "context_fixture.h"

#include "gl/testing/readback.h"

#include <GL/glew.h>

namespace GPU33::Testing {

uint32_t turbulenceTextureOf(Context& context)
{
    context.bindTurbulenceTexture();
    // The bind leaves unit 4 active, but the texture is on unit 0, where the query has to look.
    glActiveTexture(GL_TEXTURE0);
    const auto texture = static_cast<uint32_t>(gl::testing::glInteger(GL_TEXTURE_BINDING_3D));
    glBindTexture(GL_TEXTURE_3D, 0);
    return texture;
}

uint32_t contextBufferOf(Context& context)
{
    context.bindContextBlock();
    GLint buffer = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, context.contextBlockBinding(), &buffer);
    return static_cast<uint32_t>(buffer);
}

std::vector<uint8_t> turbulenceTexels(Context& context)
{
    return gl::testing::readTexture3DRGBA8(turbulenceTextureOf(context), 0);
}

} // namespace GPU33::Testing
