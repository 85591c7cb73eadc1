// The preview's render objects on Mesa: materials (shader programs), meshes, and textures with their
// rectangles.
//
// Sections and their suites:
//   1. Materials  ParticleMaterials, Material
//   2. Meshes     ParticleMesh, DebugMesh
//   3. Textures   TextureTest, TextureRect

#include "preview/render/debug_mesh.h"
#include "preview/render/material.h"
#include "preview/render/particle_materials.h"
#include "preview/render/particle_mesh.h"
#include "preview/render/texture.h"
#include "preview/render/texture_rect.h"
#include "preview/testing/gl_frame.h"
#include "preview/testing/test_effects.h"

#include "particle_layout_model/testing/temp_dir.h"

#include "utils/scope/scope_guard.h"
#include "utils/testing/test_files.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "particle_system/mesh.h"

#include "qt_ext/offscreen_context.h"
#include "qt_ext/testing/qt_test_files.h"

namespace {

// ---- Materials ----

namespace MaterialsTests {

using Ple::Preview::MaterialException;
using Ple::Preview::Materials::Base;

// Needs a current context: currentContext() is null without one, and the result is dereferenced at
// once.
QOpenGLFunctions* gl()
{
    return QOpenGLContext::currentContext()->functions();
}

// For state of a single value. A name such as GL_VIEWPORT makes glGetIntegerv write four integers,
// past the one held here.
GLint integer(GLenum name)
{
    GLint value = 0;
    gl()->glGetIntegerv(name, &value);
    return value;
}

// Binds each material in turn and reads the program and the blend factors back from GL, then does
// the same after unbind.
TEST(ParticleMaterials, EachBindsItsProgramAndBlending)
{
    PreviewTesting::GlFrame frame(16, 16);
    ASSERT_TRUE(frame.isValid()) << frame.error().toStdString();
    const Ple::Preview::ParticleMaterials& set = *frame.params().materials;
    struct Case {
        const char* name;
        const Ple::Preview::Material& material;
        GLenum source;
        GLenum destination;
    };
    const Case cases[] = {
        {"normal", set.normal, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {"add", set.add, GL_SRC_ALPHA, GL_ONE},
        {"multiply", set.multiply, GL_ZERO, GL_SRC_COLOR},
        {"debug", set.debug, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {"points", set.pointsDebug, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    };
    for (const Case& c : cases) {
        // Puts back factors that no case expects. Otherwise a material that sets no blending could
        // pass on what the case before it left, as debug and points share one pair.
        gl()->glBlendFunc(GL_ONE, GL_ZERO);
        c.material.bind(frame.params(), glm::mat4(1.0f));
        // The cast is unchecked, so an object put in this table has to be a Base.
        EXPECT_EQ(integer(GL_CURRENT_PROGRAM), static_cast<GLint>(static_cast<const Base&>(c.material).program()))
            << c.name;
        EXPECT_EQ(integer(GL_BLEND_SRC_RGB), static_cast<GLint>(c.source)) << c.name;
        EXPECT_EQ(integer(GL_BLEND_DST_RGB), static_cast<GLint>(c.destination)) << c.name;
        c.material.unbind();
        EXPECT_EQ(integer(GL_CURRENT_PROGRAM), 0) << c.name;
        EXPECT_EQ(integer(GL_BLEND_SRC_RGB), static_cast<GLint>(c.source)) << c.name << ": unbind keeps the blending";
        EXPECT_EQ(frame.glError(), 0u) << c.name;
    }
    EXPECT_TRUE(gl()->glIsEnabled(GL_PROGRAM_POINT_SIZE)) << "the points material leaves the point size on";
}

// Holds both names Base looks up, uMVPMatrix and aPosition. The raw string starts with a line
// break, which GLSL permits before #version since only white space and comments may come first.
const char* const GoodVertex = R"(
#version 330 core
layout(location = 0) in vec3 aPosition;
uniform mat4 uMVPMatrix;
void main() { gl_Position = uMVPMatrix * vec4(aPosition, 1.0); }
)";
// Takes no inputs, so it links with any of the vertex shaders here and leaves the vertex side to
// decide the outcome.
const char* const GoodFragment = R"(
#version 330 core
out vec4 FragColor;
void main() { FragColor = vec4(1.0); }
)";
// Fails in whichever stage it is given to; the tests use it as vertex, fragment and geometry
// shader.
const char* const BrokenSource = R"(
#version 330 core
void main() { this is not glsl; }
)";
// Compiles and links, so the build gets as far as looking up the uniform and fails there.
const char* const NoMatrixVertex = R"(
#version 330 core
layout(location = 0) in vec3 aPosition;
void main() { gl_Position = vec4(aPosition, 1.0); }
)";
// Uses the matrix, so the uniform is found and the missing attribute is what stops the build.
const char* const NoPositionVertex = R"(
#version 330 core
uniform mat4 uMVPMatrix;
void main() { gl_Position = uMVPMatrix * vec4(1.0); }
)";
// Together with MismatchedFragment this reaches the link step: each compiles alone, but vColor is
// a vec4 here and a vec3 there.
const char* const OutputVertex = R"(
#version 330 core
layout(location = 0) in vec3 aPosition;
uniform mat4 uMVPMatrix;
out vec4 vColor;
void main() { vColor = vec4(1.0); gl_Position = uMVPMatrix * vec4(aPosition, 1.0); }
)";
const char* const MismatchedFragment = R"(
#version 330 core
in vec3 vColor;
out vec4 FragColor;
void main() { FragColor = vec4(vColor, 1.0); }
)";

// Each case breaks one step of the build, in the order compile, link, look up. The exception's
// text has to name that step.
TEST(Material, ReportsTheStepThatFailed)
{
    PreviewTesting::GlFrame frame(16, 16);
    ASSERT_TRUE(frame.isValid()) << frame.error().toStdString();
    struct Case {
        const char* vertex;
        const char* fragment;
        // What the message begins with. When it ends in a full stop, it is the whole message.
        std::string start;
        // The source expected at the end of the message, or null where none is checked.
        const char* end;
    };
    const Case cases[] = {
        {BrokenSource, GoodFragment, "Error while compiling vertex shader.\n", BrokenSource},
        {GoodVertex, BrokenSource, "Error while compiling fragment shader.\n", BrokenSource},
        {OutputVertex, MismatchedFragment, "Error while linking shader.\n", nullptr},
        {NoMatrixVertex, GoodFragment, "Can't find uMVPMatrix uniform.", nullptr},
        {NoPositionVertex, GoodFragment, "Can't find aPosition attribute.", nullptr},
    };
    for (const Case& c : cases) {
        try {
            Base material(c.vertex, c.fragment, nullptr);
            // Reached only when the constructor did not throw.
            ADD_FAILURE() << c.start << ": built";
        } catch (const MaterialException& e) {
            // Only the beginning is compared, since a compile or link message may go on with the
            // driver's log, whose wording differs between drivers.
            EXPECT_EQ(e.message.substr(0, c.start.size()), c.start);
            if (c.end) {
                const std::string end = std::string("\n") + c.end;
                // Guards the subtraction below: with a message shorter than the expected end, the
                // unsigned difference would wrap and substr would throw.
                ASSERT_GE(e.message.size(), end.size());
                EXPECT_EQ(e.message.substr(e.message.size() - end.size()), end) << "the whole source ends the message";
            } else if (c.start.back() == '.') {
                EXPECT_EQ(e.message, c.start);
            }
        }
    }
    // A refused build must not leave a GL error behind for later calls to trip over.
    EXPECT_EQ(frame.glError(), 0u);
}

// Unlike the vertex and fragment stages, a broken geometry shader does not throw: its name stays 0
// and the other two still make a usable program.
TEST(Material, AGeometryShaderThatFailsIsLeftOut)
{
    PreviewTesting::GlFrame frame(16, 16);
    ASSERT_TRUE(frame.isValid()) << frame.error().toStdString();
    const Base material(GoodVertex, GoodFragment, BrokenSource);
    EXPECT_EQ(material.geometryShader(), 0u);
    EXPECT_NE(material.program(), 0u);
    material.bind(frame.params(), glm::mat4(1.0f));
    material.unbind();
    EXPECT_EQ(frame.glError(), 0u);
}

// The material is not bound here on purpose of the check: GL only marks a program for deletion
// while it is in use, so a bound one would not go at once.
TEST(Material, ItsProgramGoesWithIt)
{
    PreviewTesting::GlFrame frame(16, 16);
    ASSERT_TRUE(frame.isValid()) << frame.error().toStdString();
    GLuint program = 0;
    {
        const Base material(GoodVertex, GoodFragment, nullptr);
        program = material.program();
        EXPECT_TRUE(gl()->glIsProgram(program));
    }
    EXPECT_FALSE(gl()->glIsProgram(program));
}

} // namespace MaterialsTests

// ---- Meshes ----

namespace MeshesTests {

// The 3.3 core functions are needed for vertex arrays and queries. The lookup goes by the context
// current at the call, so a GlFrame has to exist first.
QOpenGLFunctions_3_3_Core* gl33()
{
    return QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(QOpenGLContext::currentContext());
}

// A runtime mesh over a buffer of its own: two quads' worth of vertices and triangles.
struct TestMesh {
    // Builds the layout, asks Ps::Mesh how many bytes it takes, and places the mesh in a buffer of
    // that size. Filled counts are left to advance(), so a fresh TestMesh has capacity but nothing
    // to draw.
    TestMesh(bool normal, bool colour, std::vector<uint8_t> channels, uint32_t vertices = 8, uint32_t indices = 12)
        : sizes(std::move(channels))
    {
        layout.vertexCapacity = vertices;
        layout.positionComponents = 3;
        layout.extra = normal;
        layout.colour = colour;
        // Points into the member vector, so the layout stays valid after the constructor's
        // argument is gone.
        layout.attributeSizes = sizes.data();
        layout.attributeCount = static_cast<uint32_t>(sizes.size());
        layout.indexCapacity = indices;
        buffer.resize(Ps::Mesh::layoutSize(layout));
        mesh = std::make_unique<Ps::Mesh>(buffer.data(), layout);
        for (uint32_t i = 0; i < indices; ++i) {
            // Keeps indices within the vertices: with 4 vertices and 6 indices they run 0, 1, 2,
            // 3, 0, 1.
            mesh->indices()[i] = i % vertices;
        }
    }

    // This, the layout and the buffer come before the mesh, and members are destroyed in reverse,
    // so the mesh goes while its memory is still there.
    std::vector<uint8_t> sizes;
    Ps::Mesh::Layout layout;
    std::vector<uint8_t> buffer;
    std::unique_ptr<Ps::Mesh> mesh;
};

// One vertex attribute as GL reports it. With enabled false the other fields carry no meaning and
// are not compared.
struct Attribute {
    bool enabled;
    GLint size = 0;
    GLenum type = 0;
    bool normalised = false;
    // Bytes from the start of the buffer.
    uintptr_t offset = 0;
};

// Reads the state through the vertex array that holds it, and leaves vertex array 0 bound, so a
// caller that needs its own has to bind it again.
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
        // Drops what GL still reports for a disabled attribute, so results compare alike.
        return {false};
    }
    // GL reports a buffer offset as a pointer; the cast turns it back into a number.
    return {true, size, static_cast<GLenum>(type), normalised != 0, reinterpret_cast<uintptr_t>(pointer)};
}

void expectAttribute(const Attribute& actual, const Attribute& expected, const std::string& what)
{
    // Stops this helper alone when it fails; the test that called it continues.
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
    // Counts what the draw submits, before clipping, so a triangle outside the view counts too.
    // The draw passed in must not start a query on this same target, as GL allows one at a time.
    f->glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    draw();
    f->glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint count = 0;
    // Blocks until GL has the result, so no polling is needed.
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
    // Each expected offset is the sum of the fields before it. Without normal or colour the
    // texture coordinate follows the 12 position bytes; with both it is at 12 + 12 + 4 = 28. Of
    // the channels 2 and 3, only the first is bound, with 2 components.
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
        // The stride is read from attribute 0, which is enabled in every case.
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
    // A normal is included to tell the two mesh classes apart: DebugMesh is expected to read the
    // colour at 12, while ParticleMesh finds it at 24 in the same layout.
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
    // The counts have to move before the upload, which works from what the mesh holds at that
    // time.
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
    // Ranges are given in triangles and cut to the four there are: {2, 10} leaves 2 and {4, 1}
    // starts at the end and leaves none. In {0xFFFFFFFF, 2} a 32-bit sum would wrap to 1 and look
    // in range, yet nothing may be drawn.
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
    // An upload of an unfilled mesh is allowed and simply leaves nothing to draw, although the
    // capacity is 6 indices.
    EXPECT_EQ(primitivesOf([&] { mesh.draw(GL_LINES); }), 0u) << "nothing filled";
    buffer.mesh->advance(4, 6);
    mesh.upload();
    // The mode decides how the indices are grouped: six make 6 / 2 = 3 lines, or six points.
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
    // Fills the mesh exactly to its capacity, the largest upload that fits.
    buffer.mesh->advance(4, 6);
    mesh.upload();
    EXPECT_EQ(frame.glError(), 0u);
    // Claims far more vertices than the 4 allocated. Writing past the buffer's storage would be a
    // GL error, so the check below shows that the count was cut.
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
    // Kept because the mesh is gone by the time the name is checked.
    const GLuint vbo = mesh->vbo();
    frame.context()->context()->doneCurrent();
    // Destroyed while no context is current: the destructor must make no GL calls, so the buffer
    // outlives the object.
    mesh.reset();
    frame.makeCurrent();
    EXPECT_TRUE(gl33()->glIsBuffer(vbo));

    // With the context current they go.
    auto current = std::make_unique<Ple::Preview::ParticleMesh>(buffer.mesh.get());
    const GLuint name = current->vbo();
    current.reset();
    EXPECT_FALSE(gl33()->glIsBuffer(name));
}

} // namespace MeshesTests

// ---- Textures ----

namespace TexturesTests {

using Ple::Preview::Texture;
using Ple::Preview::TextureRect;
using PreviewTesting::GlFrame;
using PreviewTesting::NoRotation;

// The background for the frame: black at a point means that the quad did not reach it, and half
// transparent colours blend against it.
const QColor Black(0, 0, 0);

// A picture: its top half red, its bottom half blue.
void writeTwoColours(const boost::filesystem::path& path, int size = 8)
{
    // Row 0 is the top of a QImage. With a size of 8, rows 0 to 3 become red and 4 to 7 stay blue,
    // so a picture shown upside down is told by its colours.
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < size / 2; ++y) {
        for (int x = 0; x < size; ++x) {
            image.setPixelColor(x, y, Qt::red);
        }
    }
    QtTestFiles::savePicture(image, QString::fromStdString(path.string()), "PNG");
}

// Gives the file the time, to the nanosecond.
void setWriteTime(const boost::filesystem::path& path, time_t seconds, long nanoseconds)
{
    // Tests set the time themselves because a file's size and write time are what tells its
    // versions apart, and two quick writes could otherwise differ by chance.
    TestFiles::setWriteTime(path, seconds, nanoseconds);
}

// A frame and a context for the textures that shares its objects, as the preview's two contexts do.
class TextureTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on a valid
    // frame and a live upload context.
    void SetUp() override
    {
        ASSERT_TRUE(frame.isValid()) << frame.error().toStdString();
        uploads = std::make_unique<QtExt::OffscreenContext>(nullptr, frame.context()->context());
    }

    // The quad of the texture filling most of the frame, drawn; the frame's colour at the point.
    QColor drawn(const std::shared_ptr<Texture>& texture, int x, int y)
    {
        // Makes the frame current whatever context the texture work before it left behind.
        frame.makeCurrent();
        // Coordinates start at the centre with y upwards. The quad reaches from -32 to 32 on both
        // axes of a frame 96 pixels wide, so (0, 20) lies in the texture's top half and (0, -20)
        // in its bottom half.
        TextureRect quad(texture, glm::vec3(0.0f), NoRotation, glm::vec2(64.0f, 64.0f));
        // Wipes the result of the previous call, which a half transparent texture would let
        // through.
        frame.clear(Black);
        quad.render(frame.params());
        return frame.pixelAt(x, y);
    }

    // Declared first, so it is destroyed last, after the upload context that shares its objects.
    GlFrame frame{96, 96};
    std::unique_ptr<QtExt::OffscreenContext> uploads;
    PlmTest::TempDir dir;
};

TEST_F(TextureTest, APictureIsShownUpright)
{
    writeTwoColours(dir / "picture.png");
    const auto texture = std::make_shared<Texture>(dir / "picture.png", uploads.get());
    EXPECT_FALSE(texture->isPlaceholder());
    // A texture read from a file reports no frame size; one given its picture through setImage
    // does.
    EXPECT_FALSE(texture->frameSize().isValid());
    EXPECT_EQ(drawn(texture, 0, 20), QColor(Qt::red));
    EXPECT_EQ(drawn(texture, 0, -20), QColor(Qt::blue));
    frame.saveShot("picture");
}

TEST_F(TextureTest, AMissingOrUnreadableFileShowsTheCheckerboard)
{
    // The name says PNG while the content is plain text, so the file opens but cannot be decoded.
    PlmTest::writeFile(dir / "broken.png", "not an image");
    for (const char* name : {"missing.png", "broken.png"}) {
        const auto texture = std::make_shared<Texture>(dir / name, uploads.get());
        EXPECT_TRUE(texture->isPlaceholder()) << name;
        // 64 units over 64 texels: the top left cell is opaque red, the one beside it white at half.
        EXPECT_EQ(drawn(texture, -24, 24), QColor(Qt::red)) << name;
        // White with alpha 128 over black gives 255 × 128 / 255 = 128 in each channel.
        EXPECT_EQ(drawn(texture, -8, 24), QColor(128, 128, 128)) << name;
        // Cells are 16 texels wide: this point is 24 texels from the left and 24 from the top,
        // which is column 1, row 1, and red again on the diagonal.
        EXPECT_EQ(drawn(texture, -8, 8), QColor(Qt::red)) << name;
    }
    frame.saveShot("checkerboard");
    const QImage placeholder = Texture::checkerImage();
    EXPECT_EQ(placeholder.size(), QSize(64, 64));
    EXPECT_EQ(placeholder.pixel(0, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(placeholder.pixel(16, 0), qRgba(255, 255, 255, 128));
    EXPECT_EQ(placeholder.pixel(63, 63), qRgba(255, 0, 0, 255));
}

// Covers what counts as a new version of a file. reload() returns true when there is something new
// to show and false otherwise.
TEST_F(TextureTest, AFileRewrittenWithinTheSameSecondIsLoadedAgain)
{
    const boost::filesystem::path path = dir / "picture.png";
    PreviewTesting::writeImage(path, Qt::red);
    setWriteTime(path, 1700000000, 100);
    const auto texture = std::make_shared<Texture>(path, uploads.get());
    EXPECT_EQ(drawn(texture, 0, 0), QColor(Qt::red));

    // Unchanged: nothing to load, nothing new to show.
    EXPECT_FALSE(texture->reload());
    EXPECT_EQ(drawn(texture, 0, 0), QColor(Qt::red));

    PreviewTesting::writeImage(path, Qt::green);
    // Only the nanoseconds differ from the first version, 100 against 500000000. A comparison in
    // whole seconds would miss the change.
    setWriteTime(path, 1700000000, 500000000);
    EXPECT_TRUE(texture->reload());
    EXPECT_EQ(drawn(texture, 0, 0), QColor(Qt::green));

    // Another size with the very same time.
    PreviewTesting::writeImage(path, Qt::blue, 16, 16);
    setWriteTime(path, 1700000000, 500000000);
    // The time is equal this time, so the texture has to compare more than the time to notice.
    EXPECT_TRUE(texture->reload());
    EXPECT_EQ(drawn(texture, 0, 0), QColor(Qt::blue));
}

TEST_F(TextureTest, ADeletedFileShowsTheCheckerboardUntilItIsBack)
{
    const boost::filesystem::path path = dir / "picture.png";
    PreviewTesting::writeImage(path, Qt::green);
    setWriteTime(path, 1700000000, 0);
    const auto texture = std::make_shared<Texture>(path, uploads.get());
    // Moved rather than deleted, so that the same file can come back with its old write time.
    TestFiles::rename(path, dir / "away.png");
    EXPECT_TRUE(texture->reload()) << "the checkerboard is new to show";
    EXPECT_TRUE(texture->isPlaceholder());
    EXPECT_FALSE(texture->reload()) << "still missing: nothing new";
    // Back as it was, time and all.
    TestFiles::rename(dir / "away.png", path);
    // Size and time match what was loaded at first. It still has to load, so the missing state
    // must have replaced the remembered version.
    EXPECT_TRUE(texture->reload());
    EXPECT_FALSE(texture->isPlaceholder());
    EXPECT_EQ(drawn(texture, 0, 0), QColor(Qt::green));

    // A file that is not a picture is read again once it changes.
    PlmTest::writeFile(path, "broken");
    EXPECT_TRUE(texture->reload());
    EXPECT_TRUE(texture->isPlaceholder());
    PreviewTesting::writeImage(path, Qt::blue);
    EXPECT_TRUE(texture->reload());
    EXPECT_EQ(drawn(texture, 0, 0), QColor(Qt::blue));
}

TEST_F(TextureTest, OnlyARegularFileIsReadAndNothingElseIsWaitedOn)
{
    // Named like textures: a FIFO nobody writes to, a folder, a link to the FIFO.
    TestFiles::makeFifo(dir / "pipe.png");
    // A folder can exist and even be opened, yet it has no picture to read.
    TestFiles::makeFolders(dir / "folder.png");
    // Reached through a link, the FIFO must be recognised by what the link leads to.
    TestFiles::makeLink(dir / "pipe.png", dir / "link.png");
    for (const char* name : {"pipe.png", "folder.png", "link.png"}) {
        // Opening a FIFO for reading normally blocks until a writer appears, so a texture that
        // tried would hang the test here rather than fail it.
        const auto texture = std::make_shared<Texture>(dir / name, uploads.get());
        EXPECT_TRUE(texture->isPlaceholder()) << name;
        // The later checks must hold back as well as the first load does.
        texture->reload();
        EXPECT_TRUE(texture->isPlaceholder()) << name;
    }
    // A link to a picture is read.
    writeTwoColours(dir / "picture.png");
    TestFiles::makeLink(dir / "picture.png", dir / "alias.png");
    // Links are not refused as such; the kind of file they lead to decides.
    EXPECT_FALSE(std::make_shared<Texture>(dir / "alias.png", uploads.get())->isPlaceholder());
}

TEST_F(TextureTest, APictureTooLargeShowsTheCheckerboardAndIsToldOncePerVersion)
{
    // The image readers' limit, lowered for the test to 1 MB: 1024 x 1024 pixels take 4 MB.
    const int limit = QImageReader::allocationLimit();
    // The limit is shared by the whole process and counted in megabytes.
    QImageReader::setAllocationLimit(1);
    // Restores the limit on any way out, including the early return of a failed ASSERT, so later
    // tests are not held to 1 MB.
    const auto restore = utils::onScopeExit([limit] { QImageReader::setAllocationLimit(limit); });
    const boost::filesystem::path path = dir / "big.png";
    writeTwoColours(path, 1024);
    setWriteTime(path, 1700000000, 0);

    // Declared before the texture, whose callback writes to it by reference, so it outlives the
    // texture.
    std::vector<std::pair<boost::filesystem::path, QString>> told;
    const auto texture = std::make_shared<Texture>(
        path, uploads.get(), [&told](const boost::filesystem::path& p, const QString& why) { told.emplace_back(p, why); });
    EXPECT_TRUE(texture->isPlaceholder());
    // The constructor already loads, so the first refusal is told before any reload.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, path);
    // The figure is the decoded size, not the file's: 1024 × 1024 × 4 = 4194304 bytes, which is
    // 4.0 MiB.
    EXPECT_EQ(told[0].second, "1024 × 1024 pixels take 4.0 MiB decoded, more than the preview's limit of 1.0 MiB");
    texture->reload();
    texture->reload();
    EXPECT_EQ(told.size(), 1u) << "the same file is not told again";

    // Another version of the file is.
    setWriteTime(path, 1700000000, 500);
    texture->reload();
    // The content is unchanged and only the time moved by 500 nanoseconds, which is enough to be
    // tried and told again.
    EXPECT_EQ(told.size(), 2u);
    // Once small enough it shows.
    writeTwoColours(path, 8);
    texture->reload();
    EXPECT_FALSE(texture->isPlaceholder());
    EXPECT_EQ(drawn(texture, 0, 20), QColor(Qt::red));
    // A load that succeeds tells nothing.
    EXPECT_EQ(told.size(), 2u);
}

// A picture that fails to decode is refused as a too large one is: not read again at each check
// until its file changes, and told once.
TEST_F(TextureTest, APictureThatFailsToDecodeIsNotReadAgainUntilItChanges)
{
    const boost::filesystem::path path = dir / "picture.png";
    writeTwoColours(path);
    const QString name = QString::fromStdString(path.string());
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The exact bytes are kept, so the good picture can be put back later with the same length.
    const QByteArray good = file.readAll();
    file.close();
    // As long as the good one, its signature broken: only the content tells them apart.
    QByteArray broken = good;
    // Byte 1 of a PNG file is the P of its signature. Replacing one byte leaves the length as it
    // was.
    broken[1] = 'X';
    // Writes the content and then fixes the time, in that order, since writing would move the time
    // again.
    const auto rewrite = [&](const QByteArray& content, long nanoseconds) {
        QtTestFiles::writeFile(name, content);
        setWriteTime(path, 1700000000, nanoseconds);
    };
    rewrite(broken, 0);
    std::vector<QString> told;
    const auto texture = std::make_shared<Texture>(
        path, uploads.get(), [&told](const boost::filesystem::path&, const QString& why) { told.push_back(why); });
    EXPECT_TRUE(texture->isPlaceholder());
    ASSERT_EQ(told.size(), 1u);

    // Good again with the same size and time: the checks do not read it.
    rewrite(good, 0);
    for (int check = 0; check < 3; ++check) {
        // The file could be decoded now, but its size and time match the refused version, so the
        // placeholder has to stay. This is how the test sees that the file was not read.
        texture->reload();
        EXPECT_TRUE(texture->isPlaceholder()) << check;
    }
    EXPECT_EQ(told.size(), 1u);
    // Once the file changes it is read.
    setWriteTime(path, 1700000000, 500);
    // The good bytes were already there; the new time alone makes the texture read them.
    texture->reload();
    EXPECT_FALSE(texture->isPlaceholder());
    EXPECT_EQ(drawn(texture, 0, 20), QColor(Qt::red));
}

// A texture missing or unreadable shows the checkerboard and says why, once per version of its
// file (a missing file is one version), so that it is not taken for a real texture.
TEST_F(TextureTest, AMissingOrUnreadableFileIsToldOncePerVersion)
{
    const boost::filesystem::path path = dir / "picture.png";
    std::vector<QString> told;
    // The file does not exist yet, so the first reason is told during construction, before any
    // step runs.
    const auto texture = std::make_shared<Texture>(
        path, uploads.get(), [&told, &path](const boost::filesystem::path& p, const QString& why) {
            EXPECT_EQ(p, path);
            told.push_back(why);
        });
    // The steps run in order on one path and each starts from what the last left there. The told
    // list is cumulative: it grows with each new failure and stays the same for the step that
    // shows a picture.
    const struct {
        const char* step;
        std::function<void()> change;
        bool shown;
        // The full list of reasons expected so far, not just those of this step.
        std::vector<QString> told;
    } steps[] = {
        {"missing from the start", [] {}, false, {"the file is missing"}},
        {"not a picture", [&] { PlmTest::writeFile(path, "broken"); }, false, {"the file is missing", ""}},
        {"a folder",
         [&] {
             // The file has to go first, as a folder cannot take the name while it exists.
             TestFiles::remove(path);
             TestFiles::makeFolders(path);
         },
         false,
         {"the file is missing", "", "Is a directory"}},
        {"a picture",
         [&] {
             TestFiles::remove(path);
             writeTwoColours(path);
         },
         true,
         {"the file is missing", "", "Is a directory"}},
        {"missing again",
         [&] { TestFiles::remove(path); },
         false,
         {"the file is missing", "", "Is a directory", "the file is missing"}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.change();
        // Three checks of one version: a reason told more than once would make the list longer
        // than expected.
        for (int check = 0; check < 3; ++check) {
            texture->reload();
        }
        EXPECT_EQ(texture->isPlaceholder(), !s.shown);
        // Fatal, because the loop below indexes both lists by the length of one.
        ASSERT_EQ(told.size(), s.told.size());
        for (size_t i = 0; i < told.size(); ++i) {
            // The decoder's own words for what is not a picture.
            EXPECT_TRUE(s.told[i].isEmpty() ? !told[i].isEmpty() : told[i] == s.told[i]) << told[i].toStdString();
        }
    }
}

TEST_F(TextureTest, SequenceFramesOfOneSizeAreWrittenInPlace)
{
    // Made without a path, for pictures that arrive through setImage; until the first one comes it
    // shows the placeholder.
    const auto texture = std::make_shared<Texture>(uploads.get());
    EXPECT_TRUE(texture->isPlaceholder());
    EXPECT_TRUE(texture->path().empty());

    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(Qt::red);
    texture->setImage(red);
    EXPECT_FALSE(texture->isPlaceholder());
    EXPECT_EQ(texture->frameSize(), QSize(8, 8));
    EXPECT_EQ(drawn(texture, 0, 0), QColor(Qt::red));

    // The same size in another layout: converted, written into the same storage.
    QImage green(8, 8, QImage::Format_RGB888);
    green.fill(Qt::green);
    texture->setImage(green);
    EXPECT_EQ(drawn(texture, 0, 0), QColor(Qt::green));

    // Another shape with the same number of pixels, 16 × 4 = 8 × 8 = 64, so comparing pixel counts
    // would not be enough to see that the storage no longer fits.
    QImage blue(16, 4, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    texture->setImage(blue);
    EXPECT_EQ(texture->frameSize(), QSize(16, 4));
    EXPECT_EQ(drawn(texture, 0, 0), QColor(Qt::blue));

    texture->setImage(QImage());
    EXPECT_EQ(texture->frameSize(), QSize(16, 4)) << "a null image changes nothing";
    EXPECT_EQ(frame.glError(), 0u);
}

TEST_F(TextureTest, WhenTheUploadContextGoesTheTextureGoesWithIt)
{
    PreviewTesting::writeImage(dir / "picture.png", Qt::red);
    const auto texture = std::make_shared<Texture>(dir / "picture.png", uploads.get());
    EXPECT_NE(texture->textureId(), 0u);
    // The texture was given a plain pointer to this context and outlives it. Its GL name has to
    // drop to 0 so that nothing uses it afterwards.
    uploads.reset();
    EXPECT_EQ(texture->textureId(), 0u);
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::green);
    // From here on, the calls that would normally upload have no context left to do it in and must
    // return without touching GL.
    texture->setImage(image);
    texture->reload();
    texture->setPlaceholder();
    frame.makeCurrent();
    // Binding has to be harmless without a GL texture too, as a view may still draw with it.
    texture->bind(0);
    EXPECT_EQ(frame.glError(), 0u);
}

TEST_F(TextureTest, ATextureDestroyedInTheViewsContextLeavesItCurrent)
{
    PreviewTesting::writeImage(dir / "picture.png", Qt::red);
    auto texture = std::make_shared<Texture>(dir / "picture.png", uploads.get());
    // Current before the texture goes, so the check can tell whether the destructor puts back the
    // context it found.
    frame.makeCurrent();
    texture.reset();
    EXPECT_EQ(QOpenGLContext::currentContext(), frame.context()->context());
}

TEST_F(TextureTest, TheQuadsTextureRowsFollowFlipAndMirror)
{
    writeTwoColours(dir / "picture.png");
    const auto texture = std::make_shared<Texture>(dir / "picture.png", uploads.get());
    struct Case {
        bool flippedY;
        bool mirrored;
        QColor top;
    };
    // Flip and mirror cancel each other out: the top is red when the two flags are equal and blue
    // when they differ.
    const Case cases[] = {{false, false, Qt::red}, {true, false, Qt::blue}, {false, true, Qt::blue}, {true, true, Qt::red}};
    frame.makeCurrent();
    TextureRect quad(texture, glm::vec3(0.0f), NoRotation, glm::vec2(64.0f, 64.0f));
    for (const Case& c : cases) {
        quad.setMirrored(c.mirrored);
        // The flip comes with the frame's parameters and not through a setter. From the first case
        // to the second it is the only change, so render has to notice it by itself.
        frame.params().flippedY = c.flippedY;
        frame.clear(Black);
        quad.render(frame.params());
        EXPECT_EQ(frame.pixelAt(0, 20), c.top) << c.flippedY << c.mirrored;
    }
    frame.params().flippedY = false;
}

TEST_F(TextureTest, TheQuadUploadsOnlyWhatChanged)
{
    frame.makeCurrent();
    TextureRect quad;
    // A new quad has no vertices uploaded, so it starts out dirty.
    EXPECT_TRUE(quad.isDirty());
    frame.clear(Black);
    quad.render(frame.params());
    EXPECT_EQ(quad.vbo(), 0u) << "no texture: nothing drawn, nothing made";

    PreviewTesting::writeImage(dir / "picture.png", Qt::red);
    quad.setTexture(std::make_shared<Texture>(dir / "picture.png", uploads.get()));
    quad.setSize(glm::vec2(32.0f, 16.0f));
    quad.setPosition(glm::vec3(10.0f, 10.0f, 0.0f));
    // Loading the texture may have left another context current.
    frame.makeCurrent();
    quad.render(frame.params());
    EXPECT_FALSE(quad.isDirty());
    EXPECT_NE(quad.vbo(), 0u);
    // The quad spans x from 10 - 16 to 10 + 16 and y from 10 - 8 to 10 + 8. The point (24, 16) is
    // just inside its corner, and (28, 10) is just past its right edge.
    EXPECT_EQ(frame.pixelAt(10 + 14, 10 + 6), QColor(Qt::red));
    EXPECT_EQ(frame.pixelAt(10 + 18, 10), Black);

    struct Change {
        const char* name;
        std::function<void()> apply;
        bool dirty;
    };
    // Setting a value that is already there must not mark the quad dirty; a different one must.
    const Change changes[] = {
        {"same position", [&] { quad.setPosition(glm::vec3(10.0f, 10.0f, 0.0f)); }, false},
        {"same size", [&] { quad.setSize(glm::vec2(32.0f, 16.0f)); }, false},
        {"same rotation", [&] { quad.setRotation(NoRotation); }, false},
        {"mirrored", [&] { quad.setMirrored(true); }, true},
        {"mirrored again", [&] { quad.setMirrored(true); }, false},
        {"new size", [&] { quad.setSize(glm::vec2(0.0f, 0.0f)); }, true},
    };
    for (const Change& change : changes) {
        change.apply();
        EXPECT_EQ(quad.isDirty(), change.dirty) << change.name;
        // Clears the dirty mark, so the next row sees the effect of its own setter alone.
        quad.render(frame.params());
    }
    EXPECT_EQ(frame.glError(), 0u) << "a rectangle of no size is drawn as well";
}

TEST_F(TextureTest, ATextureNameWinsOverTheSharedTexture)
{
    PreviewTesting::writeImage(dir / "red.png", Qt::red);
    PreviewTesting::writeImage(dir / "green.png", Qt::green);
    const auto red = std::make_shared<Texture>(dir / "red.png", uploads.get());
    const auto green = std::make_shared<Texture>(dir / "green.png", uploads.get());
    frame.makeCurrent();
    TextureRect quad(red, glm::vec3(0.0f), NoRotation, glm::vec2(64.0f, 64.0f));
    // A bare GL name, with no share in the texture behind it, so green has to stay alive until the
    // draw is done.
    quad.setTextureId(green->textureId());
    frame.clear(Black);
    quad.render(frame.params());
    EXPECT_EQ(frame.pixelAt(0, 0), QColor(Qt::green));
    // Zero means no name given, and the quad goes back to its shared texture. The frame needs no
    // clearing, since the opaque red covers the green.
    quad.setTextureId(0);
    quad.render(frame.params());
    EXPECT_EQ(frame.pixelAt(0, 0), QColor(Qt::red));
}

// fillVertices is static and works on plain memory, so this test needs neither a frame nor a
// context.
TEST(TextureRect, VerticesOfTheRectangle)
{
    uint8_t bytes[TextureRect::BufferBytes];
    TextureRect::fillVertices(bytes, glm::vec2(4.0f, 2.0f), false, false);
    // Mirrors the vertex as it is laid out in the buffer: 12 bytes of position, 4 of colour and 8
    // of texture coordinates, 24 in all. The assertion below makes sure the compiler adds no
    // padding, which the byte comparison relies on.
    struct Vertex {
        float x, y, z;
        uint8_t colour[4];
        float u, v;
    };
    static_assert(sizeof(Vertex) == TextureRect::VertexBytes);
    // A size of 4 by 2 around the centre gives x of ±2 and y of ±1. Six vertices make two
    // triangles that share the diagonal from bottom left to top right, and v is 1 along the top
    // edge.
    const Vertex expected[] = {{-2, 1, 0, {255, 255, 255, 255}, 0, 1}, {-2, -1, 0, {255, 255, 255, 255}, 0, 0},
                               {2, 1, 0, {255, 255, 255, 255}, 1, 1},  {2, 1, 0, {255, 255, 255, 255}, 1, 1},
                               {-2, -1, 0, {255, 255, 255, 255}, 0, 0}, {2, -1, 0, {255, 255, 255, 255}, 1, 0}};
    // Compares bytes, not values, so even a negative zero in place of a zero would fail.
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof(expected)), 0);
}

} // namespace TexturesTests

} // namespace
