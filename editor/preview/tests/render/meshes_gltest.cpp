/*
 * Checks on a live OpenGL 3.3 core context how ParticleMesh and DebugMesh turn a runtime Ps::Mesh
 * into vertex attributes, uploads and draws. A test creates a GlFrame first, because the helpers
 * work on whichever context is current, and then builds a TestMesh as source data for the object
 * under test. Results are read back from GL: attribute state from the vertex array, or a primitive
 * count from a query around the draw. Drawing follows a fixed order: advance the runtime mesh,
 * upload, then draw with a material bound.
 */
#include "preview/render/debug_mesh.h"
#include "preview/render/particle_mesh.h"
#include "preview/testing/gl_frame.h"
#include "qt_ext/offscreen_context.h"

#include "particle_system/mesh.h"

#include <gtest/gtest.h>

#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>

#include <memory>
#include <vector>

namespace {

QOpenGLFunctions_3_3_Core* gl33()
{
    return QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(QOpenGLContext::currentContext());
}

// A runtime mesh over a buffer of its own: two quads' worth of vertices and triangles.
struct TestMesh {
    // The vertex layout follows from the arguments: three position floats, then the optional
    // normal and colour, then the texture channels. Capacities are fixed here, while the filled
    // counts move later through advance().
    TestMesh(bool normal, bool colour, std::vector<uint8_t> channels, uint32_t vertices = 8, uint32_t indices = 12)
        : sizes(std::move(channels))
    {
        layout.vertexCapacity = vertices;
        layout.positionComponents = 3;
        layout.extra = normal;
        layout.colour = colour;
        // A pointer into the sizes member, not into the constructor's argument, so it stays valid
        // as long as this object does.
        layout.attributeSizes = sizes.data();
        layout.attributeCount = static_cast<uint32_t>(sizes.size());
        layout.indexCapacity = indices;
        buffer.resize(Ps::Mesh::layoutSize(layout));
        mesh = std::make_unique<Ps::Mesh>(buffer.data(), layout);
        for (uint32_t i = 0; i < indices; ++i) {
            // Wraps so that each index names an existing vertex: with the defaults, indices 8 to
            // 11 become 0 to 3.
            mesh->indices()[i] = i % vertices;
        }
    }

    // Declared before the mesh, as are the layout and the buffer, so the mesh that works on that
    // memory is destroyed first.
    std::vector<uint8_t> sizes;
    Ps::Mesh::Layout layout;
    std::vector<uint8_t> buffer;
    std::unique_ptr<Ps::Mesh> mesh;
};

struct Attribute {
    bool enabled;
    GLint size = 0;
    GLenum type = 0;
    bool normalised = false;
    // In bytes from the start of the vertex buffer.
    uintptr_t offset = 0;
};

// Attribute state belongs to the vertex array object, so it is bound for the queries and unbound
// afterwards. For a disabled attribute the other fields stay at their defaults.
Attribute attributeOf(GLuint vao, GLuint index)
{
    QOpenGLFunctions_3_3_Core* f = gl33();
    f->glBindVertexArray(vao);
    GLint enabled = 0;
    GLint size = 0;
    GLint type = 0;
    GLint normalised = 0;
    void* pointer = nullptr;
    f->glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    f->glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
    f->glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
    f->glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalised);
    f->glGetVertexAttribPointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    f->glBindVertexArray(0);
    if (!enabled) {
        return {false};
    }
    // With a vertex buffer attached, GL hands back the byte offset in the form of a pointer.
    return {true, size, static_cast<GLenum>(type), normalised != 0, reinterpret_cast<uintptr_t>(pointer)};
}

void expectAttribute(const Attribute& actual, const Attribute& expected, const std::string& what)
{
    // A fatal failure in a helper returns from the helper alone; the calling test goes on to its
    // next check.
    ASSERT_EQ(actual.enabled, expected.enabled) << what;
    if (expected.enabled) {
        EXPECT_EQ(actual.size, expected.size) << what;
        EXPECT_EQ(actual.type, expected.type) << what;
        EXPECT_EQ(actual.normalised, expected.normalised) << what;
        EXPECT_EQ(actual.offset, expected.offset) << what;
    }
}

// The primitives the draw generates.
template <class Draw>
GLuint primitivesOf(Draw draw)
{
    QOpenGLFunctions_3_3_Core* f = gl33();
    GLuint query = 0;
    f->glGenQueries(1, &query);
    // Counts primitives before clipping, so the result does not depend on what ends up visible in
    // the frame.
    f->glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    draw();
    f->glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint count = 0;
    // Asking for GL_QUERY_RESULT waits until the count is ready.
    f->glGetQueryObjectuiv(query, GL_QUERY_RESULT, &count);
    f->glDeleteQueries(1, &query);
    return count;
}

TEST(ParticleMesh, BindsPositionColourAndTheFirstTextureChannel)
{
    PreviewTesting::GlFrame frame(16, 16);
    ASSERT_TRUE(frame.isValid()) << frame.error().toStdString();
    const Attribute off{false};
    struct Case {
        const char* name;
        bool normal;
        bool colour;
        std::vector<uint8_t> channels;
        Attribute colourAttribute;
        Attribute texCoord;
    };
    // Offsets add up from the fields ahead: the position takes 12 bytes, a normal 12 more, a
    // colour 4. With both, the colour is at 24 and the texture coordinate at 28. A second channel
    // is listed but not bound.
    const Case cases[] = {
        {"no colour, two channels", false, false, {2, 3}, off, {true, 2, GL_FLOAT, false, 12}},
        {"normal, no colour", true, false, {2, 3}, off, {true, 2, GL_FLOAT, false, 24}},
        {"normal and colour", true, true, {2}, {true, 4, GL_UNSIGNED_BYTE, true, 24}, {true, 2, GL_FLOAT, false, 28}},
        {"colour, no channel", false, true, {}, {true, 4, GL_UNSIGNED_BYTE, true, 12}, off},
    };
    for (const Case& c : cases) {
        TestMesh buffer(c.normal, c.colour, c.channels);
        const Ple::Preview::ParticleMesh mesh(buffer.mesh.get());
        ASSERT_NE(mesh.vao(), 0u) << c.name;
        expectAttribute(attributeOf(mesh.vao(), 0), {true, 3, GL_FLOAT, false, 0}, c.name);
        expectAttribute(attributeOf(mesh.vao(), 1), c.colourAttribute, c.name);
        expectAttribute(attributeOf(mesh.vao(), 2), c.texCoord, c.name);
        GLint stride = 0;
        gl33()->glBindVertexArray(mesh.vao());
        gl33()->glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
        gl33()->glBindVertexArray(0);
        EXPECT_EQ(stride, static_cast<GLint>(buffer.mesh->stride())) << c.name;
    }
    EXPECT_EQ(frame.glError(), 0u);
}

TEST(DebugMesh, ReadsTheColourRightAfterThePosition)
{
    PreviewTesting::GlFrame frame(16, 16);
    ASSERT_TRUE(frame.isValid()) << frame.error().toStdString();
    // The layout has a normal, yet DebugMesh is expected to take its colour at byte 12, where
    // ParticleMesh takes it at 24.
    TestMesh buffer(true, true, {2});
    const Ple::Preview::DebugMesh mesh(buffer.mesh.get());
    expectAttribute(attributeOf(mesh.vao(), 0), {true, 3, GL_FLOAT, false, 0}, "position");
    expectAttribute(attributeOf(mesh.vao(), 1), {true, 4, GL_UNSIGNED_BYTE, true, 12}, "colour");
    expectAttribute(attributeOf(mesh.vao(), 2), {false}, "no texture");
}

TEST(ParticleMesh, DrawsTheTrianglesTheIndexBufferHolds)
{
    PreviewTesting::GlFrame frame(16, 16);
    ASSERT_TRUE(frame.isValid()) << frame.error().toStdString();
    TestMesh buffer(false, true, {2});
    Ple::Preview::ParticleMesh mesh(buffer.mesh.get());
    // Marks the whole mesh as filled: 8 vertices and 12 indices, which is four triangles.
    buffer.mesh->advance(8, 12);
    mesh.upload();
    frame.params().materials->normal.bind(frame.params(), glm::mat4(1.0f));
    struct Case {
        uint32_t first;
        uint32_t count;
        GLuint drawn;
    };
    // Four triangles fit the twelve indices.
    const Case cases[] = {{0, 0, 0}, {0, 2, 2}, {1, 3, 3}, {2, 10, 2}, {4, 1, 0}, {0xFFFFFFFFu, 2, 0}};
    // First and count are in triangles and are cut to the four present: from 2, a request for 10
    // draws 2. The last case would wrap to 1 if first and count were added in 32 bits, so it
    // catches a bound check made that way.
    for (const Case& c : cases) {
        EXPECT_EQ(primitivesOf([&] { mesh.draw(c.first, c.count); }), c.drawn) << c.first << " + " << c.count;
    }
    frame.params().materials->normal.unbind();
    EXPECT_EQ(frame.glError(), 0u);
}

TEST(DebugMesh, DrawsTheIndicesOfItsLastUpload)
{
    PreviewTesting::GlFrame frame(16, 16);
    ASSERT_TRUE(frame.isValid()) << frame.error().toStdString();
    TestMesh buffer(false, true, {}, 4, 6);
    Ple::Preview::DebugMesh mesh(buffer.mesh.get());
    frame.params().materials->debug.bind(frame.params(), glm::mat4(1.0f));
    mesh.upload();
    EXPECT_EQ(primitivesOf([&] { mesh.draw(GL_LINES); }), 0u) << "nothing filled";
    buffer.mesh->advance(4, 6);
    mesh.upload();
    // The same six indices make three lines here and six points below.
    EXPECT_EQ(primitivesOf([&] { mesh.draw(GL_LINES); }), 3u);
    EXPECT_EQ(primitivesOf([&] { mesh.draw(GL_POINTS); }), 6u);
    // Counts past the buffers (a build that overran its mesh) are cut to what was allocated.
    buffer.mesh->advance(100, 100);
    mesh.upload();
    EXPECT_EQ(primitivesOf([&] { mesh.draw(GL_POINTS); }), 6u);
    frame.params().materials->debug.unbind();
    EXPECT_EQ(frame.glError(), 0u);
}

TEST(ParticleMesh, UploadsNoMoreThanItsBufferHolds)
{
    PreviewTesting::GlFrame frame(16, 16);
    ASSERT_TRUE(frame.isValid()) << frame.error().toStdString();
    TestMesh buffer(false, true, {2}, 4, 6);
    Ple::Preview::ParticleMesh mesh(buffer.mesh.get());
    buffer.mesh->advance(4, 6);
    mesh.upload();
    EXPECT_EQ(frame.glError(), 0u);
    // Far past the capacity of 4 vertices. A write beyond the buffer's storage would set a GL
    // error.
    buffer.mesh->advance(1000, 0);
    mesh.upload();
    EXPECT_EQ(frame.glError(), 0u);
}

TEST(ParticleMesh, WithoutAContextItsObjectsAreLeftAlone)
{
    PreviewTesting::GlFrame frame(16, 16);
    ASSERT_TRUE(frame.isValid()) << frame.error().toStdString();
    TestMesh buffer(false, true, {2});
    auto mesh = std::make_unique<Ple::Preview::ParticleMesh>(buffer.mesh.get());
    const GLuint vbo = mesh->vbo();
    // Nothing is current when the mesh is destroyed, so its destructor has no context in which to
    // delete the buffer. The name is looked up again once the frame is current.
    frame.context()->context()->doneCurrent();
    mesh.reset();
    frame.makeCurrent();
    EXPECT_TRUE(gl33()->glIsBuffer(vbo));

    // With the context current they go.
    auto current = std::make_unique<Ple::Preview::ParticleMesh>(buffer.mesh.get());
    const GLuint name = current->vbo();
    current.reset();
    EXPECT_FALSE(gl33()->glIsBuffer(name));
}

} // namespace
