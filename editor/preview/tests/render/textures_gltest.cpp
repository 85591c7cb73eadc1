/*
 * Loads picture files and in-memory images into textures, draws them on a quad in an offscreen
 * frame and reads single pixels back to see what was really shown. Textures are loaded through one
 * GL context and drawn through a second one that shares its objects, so the frame's context has to
 * be current before a quad is used. Most tests write a file, build a texture from it, change the
 * file, call reload and look at the placeholder flag, the pixels or the collected messages. Write
 * times are set by hand where a test depends on whether a file counts as changed.
 */
#include "preview/render/texture.h"
#include "preview/render/texture_rect.h"
#include "preview/testing/gl_frame.h"
#include "preview/testing/test_effects.h"

#include "particle_layout_model/testing/temp_dir.h"
#include "qt_ext/offscreen_context.h"
#include "utils/scope/scope_guard.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QOpenGLContext>

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

using Ple::Preview::Texture;
using Ple::Preview::TextureRect;
using PreviewTesting::GlFrame;
using PreviewTesting::NoRotation;

// The background each quad is drawn over. Half-transparent white blended on it comes back as mid
// grey, and it also shows where a quad ends.
const QColor Black(0, 0, 0);

// A picture: its top half red, its bottom half blue.
void writeTwoColours(const boost::filesystem::path& path, int size = 8)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    // Rows of a QImage count down from the top, so at the default size rows 0 to 3 turn red and
    // rows 4 to 7 stay blue.
    for (int y = 0; y < size / 2; ++y) {
        for (int x = 0; x < size; ++x) {
            image.setPixelColor(x, y, Qt::red);
        }
    }
    image.save(QString::fromStdString(path.string()), "PNG");
}

// Gives the file the time, to the nanosecond.
void setWriteTime(const boost::filesystem::path& path, time_t seconds, long nanoseconds)
{
    // The first entry is the access time and the second the modification time; both get the same
    // value.
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    // A failed ASSERT_EQ returns from this helper only, so the calling test carries on, though
    // marked as failed.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A frame and a context for the textures that shares its objects, as the preview's two contexts do.
class TextureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so the tests need not check the
        // frame again.
        ASSERT_TRUE(frame.isValid()) << frame.error().toStdString();
        // Can only be made once the frame is valid, since it is built from the frame's context.
        uploads = std::make_unique<QtExt::OffscreenContext>(nullptr, frame.context()->context());
    }

    // The quad of the texture filling most of the frame, drawn; the frame's colour at the point.
    QColor drawn(const std::shared_ptr<Texture>& texture, int x, int y)
    {
        // Loading goes through the other context, so the frame's own is made current before the
        // quad makes any GL call.
        frame.makeCurrent();
        // Positions count from the centre of the frame with y upwards: the quad covers -32 to 32
        // both ways and leaves a margin of 16 pixels in the 96 pixel frame. It is destroyed on
        // return, while the frame's context is still current.
        TextureRect quad(texture, glm::vec3(0.0f), NoRotation, glm::vec2(64.0f, 64.0f));
        frame.clear(Black);
        quad.render(frame.params());
        return frame.pixelAt(x, y);
    }

    GlFrame frame{96, 96};
    // Declared after the frame and so destroyed before it: the sharing context goes first.
    // Textures local to a test body are gone before either.
    std::unique_ptr<QtExt::OffscreenContext> uploads;
    PlmTest::TempDir dir;
};

TEST_F(TextureTest, APictureIsShownUpright)
{
    writeTwoColours(dir / "picture.png");
    const auto texture = std::make_shared<Texture>(dir / "picture.png", uploads.get());
    EXPECT_FALSE(texture->isPlaceholder());
    // A texture read from a file reports no frame size; one filled by setImage reports the size of
    // its image.
    EXPECT_FALSE(texture->frameSize().isValid());
    // The quad reaches from y = -32 to 32, so 20 falls in the upper half and -20 in the lower. A
    // picture drawn upside down would swap the two colours.
    EXPECT_EQ(drawn(texture, 0, 20), QColor(Qt::red));
    EXPECT_EQ(drawn(texture, 0, -20), QColor(Qt::blue));
    frame.save("picture");
}

TEST_F(TextureTest, AMissingOrUnreadableFileShowsTheCheckerboard)
{
    // This file exists and can be opened but not decoded, while the other name in the loop has no
    // file at all. Both must end in the same picture.
    PlmTest::writeFile(dir / "broken.png", "not an image");
    for (const char* name : {"missing.png", "broken.png"}) {
        const auto texture = std::make_shared<Texture>(dir / name, uploads.get());
        EXPECT_TRUE(texture->isPlaceholder()) << name;
        // 64 units over 64 texels: the top left cell is opaque red, the one beside it white at half.
        EXPECT_EQ(drawn(texture, -24, 24), QColor(Qt::red)) << name;
        // Column 24 from the left edge of the quad falls in the second cell of 16 texels. White
        // with alpha 128 over black gives 255 * 128 / 255 = 128 in each channel.
        EXPECT_EQ(drawn(texture, -8, 24), QColor(128, 128, 128)) << name;
        // Column 24 and row 24 from the top left, which is cell (1, 1). Red here shows that the
        // colours alternate by row as well as by column.
        EXPECT_EQ(drawn(texture, -8, 8), QColor(Qt::red)) << name;
    }
    frame.save("checkerboard");
    const QImage placeholder = Texture::placeholderImage();
    EXPECT_EQ(placeholder.size(), QSize(64, 64));
    EXPECT_EQ(placeholder.pixel(0, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(placeholder.pixel(16, 0), qRgba(255, 255, 255, 128));
    // 63 / 16 is 3, so this is cell (3, 3); cells whose column and row add up to an even number
    // are red.
    EXPECT_EQ(placeholder.pixel(63, 63), qRgba(255, 0, 0, 255));
}

TEST_F(TextureTest, AFileRewrittenWithinTheSameSecondIsLoadedAgain)
{
    const boost::filesystem::path path = dir / "picture.png";
    PreviewTesting::writeImage(path, Qt::red);
    // A fixed time in place of the clock's makes the next step differ from this one by nanoseconds
    // alone.
    setWriteTime(path, 1700000000, 100);
    const auto texture = std::make_shared<Texture>(path, uploads.get());
    EXPECT_EQ(drawn(texture, 0, 0), QColor(Qt::red));

    // Unchanged: nothing to load.
    texture->reload();
    EXPECT_EQ(drawn(texture, 0, 0), QColor(Qt::red));

    PreviewTesting::writeImage(path, Qt::green);
    // The seconds are the same as before and only the nanoseconds grow from 100 to 500000000. A
    // comparison in whole seconds would keep the red picture.
    setWriteTime(path, 1700000000, 500000000);
    texture->reload();
    EXPECT_EQ(drawn(texture, 0, 0), QColor(Qt::green));

    // Another size with the very same time.
    PreviewTesting::writeImage(path, Qt::blue, 16, 16);
    // Puts the time back to that of the green picture, so a check by time alone would leave the
    // quad green.
    setWriteTime(path, 1700000000, 500000000);
    texture->reload();
    EXPECT_EQ(drawn(texture, 0, 0), QColor(Qt::blue));
}

TEST_F(TextureTest, ADeletedFileShowsTheCheckerboardUntilItIsBack)
{
    const boost::filesystem::path path = dir / "picture.png";
    PreviewTesting::writeImage(path, Qt::green);
    setWriteTime(path, 1700000000, 0);
    const auto texture = std::make_shared<Texture>(path, uploads.get());
    // Renaming keeps the content and the write time, so the file can later come back looking
    // exactly like the version first loaded.
    boost::filesystem::rename(path, dir / "away.png");
    texture->reload();
    EXPECT_TRUE(texture->isPlaceholder());
    // Back as it was, time and all.
    boost::filesystem::rename(dir / "away.png", path);
    // The texture must not take the file for the version it already has: by then it shows the
    // checkerboard, and skipping the load would leave it there.
    texture->reload();
    EXPECT_FALSE(texture->isPlaceholder());
    EXPECT_EQ(drawn(texture, 0, 0), QColor(Qt::green));

    // A file that is not a picture is read again once it changes.
    PlmTest::writeFile(path, "broken");
    // These last writes take their times from the clock. The text has only six bytes, so the
    // picture written after it also differs in length should both get the same time.
    texture->reload();
    EXPECT_TRUE(texture->isPlaceholder());
    PreviewTesting::writeImage(path, Qt::blue);
    texture->reload();
    EXPECT_EQ(drawn(texture, 0, 0), QColor(Qt::blue));
}

TEST_F(TextureTest, OnlyARegularFileIsReadAndNothingElseIsWaitedOn)
{
    // Named like textures: a FIFO nobody writes to, a folder, a link to the FIFO.
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    boost::filesystem::create_directories(dir / "folder.png");
    // The kind of file has to be judged by what the link leads to, since the link to a picture
    // further down must still load.
    boost::filesystem::create_symlink(dir / "pipe.png", dir / "link.png");
    for (const char* name : {"pipe.png", "folder.png", "link.png"}) {
        const auto texture = std::make_shared<Texture>(dir / name, uploads.get());
        EXPECT_TRUE(texture->isPlaceholder()) << name;
        // The constructor and reload are both tried, as either could be the one to block on the
        // pipe.
        texture->reload();
        EXPECT_TRUE(texture->isPlaceholder()) << name;
    }
    // A link to a picture is read.
    writeTwoColours(dir / "picture.png");
    boost::filesystem::create_symlink(dir / "picture.png", dir / "alias.png");
    // A temporary texture is enough, as nothing is drawn; it is destroyed at the end of this
    // statement.
    EXPECT_FALSE(std::make_shared<Texture>(dir / "alias.png", uploads.get())->isPlaceholder());
}

TEST_F(TextureTest, APictureTooLargeShowsTheCheckerboardAndIsToldOncePerVersion)
{
    // The image readers' limit, lowered for the test to 1 MB: 1024 x 1024 pixels take 4 MB.
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(1);
    // The limit is static and holds for the whole process. The guard puts it back even when a
    // failed ASSERT leaves the test early, so later tests can read their pictures.
    const auto restore = utils::onScopeExit([limit] { QImageReader::setAllocationLimit(limit); });
    const boost::filesystem::path path = dir / "big.png";
    // The limit concerns reading only, so the large file can still be written after it was
    // lowered.
    writeTwoColours(path, 1024);
    setWriteTime(path, 1700000000, 0);

    std::vector<std::pair<boost::filesystem::path, QString>> told;
    const auto texture = std::make_shared<Texture>(
        path, uploads.get(), [&told](const boost::filesystem::path& p, const QString& why) { told.emplace_back(p, why); });
    EXPECT_TRUE(texture->isPlaceholder());
    // No reload has been called yet: the constructor itself loads the file and reports the
    // refusal.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, path);
    // 1024 * 1024 pixels at 4 bytes each are 4194304 bytes, which is 4.0 MiB against the limit of
    // 1.
    EXPECT_EQ(told[0].second, "1024 × 1024 pixels take 4.0 MiB decoded, more than the preview's limit of 1.0 MiB");
    texture->reload();
    texture->reload();
    EXPECT_EQ(told.size(), 1u) << "the same file is not told again";

    // Another version of the file is.
    setWriteTime(path, 1700000000, 500);
    texture->reload();
    EXPECT_EQ(told.size(), 2u);
    // Once small enough it shows.
    writeTwoColours(path, 8);
    texture->reload();
    EXPECT_FALSE(texture->isPlaceholder());
    EXPECT_EQ(drawn(texture, 0, 20), QColor(Qt::red));
    // 8 x 8 pixels take 256 bytes, well under the limit, and a picture that loads adds no message.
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
    const QByteArray good = file.readAll();
    file.close();
    // As long as the good one, its signature broken: only the content tells them apart.
    QByteArray broken = good;
    // The second byte of a PNG signature is the letter P. With another letter there the decoder no
    // longer recognises the file, while its length stays the same.
    broken[1] = 'X';
    const auto rewrite = [&](const QByteArray& content, long nanoseconds) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(content), content.size());
        file.close();
        // Set after the file is closed, since writing out buffered data would move the time again.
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
        texture->reload();
        EXPECT_TRUE(texture->isPlaceholder()) << check;
    }
    EXPECT_EQ(told.size(), 1u);
    // Once the file changes it is read.
    setWriteTime(path, 1700000000, 500);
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
    // The list and the path are captured by reference. Both are declared before the texture, so
    // they outlive it and the callback it holds.
    const auto texture = std::make_shared<Texture>(
        path, uploads.get(), [&told, &path](const boost::filesystem::path& p, const QString& why) {
            EXPECT_EQ(p, path);
            told.push_back(why);
        });
    // The steps build on one another: they share one texture and one path, and each starts from
    // the file the step before left behind. The expected messages are the whole list so far, not
    // just those added by the step.
    const struct {
        const char* step;
        std::function<void()> change;
        bool shown;
        std::vector<QString> told;
    } steps[] = {
        {"missing from the start", [] {}, false, {"the file is missing"}},
        {"not a picture", [&] { PlmTest::writeFile(path, "broken"); }, false, {"the file is missing", ""}},
        {"a folder",
         [&] {
             // The folder takes the very name of the file, so the file has to go first.
             boost::filesystem::remove(path);
             boost::filesystem::create_directory(path);
         },
         false,
         {"the file is missing", "", "Is a directory"}},
        {"a picture",
         [&] {
             boost::filesystem::remove(path);
             writeTwoColours(path);
         },
         true,
         {"the file is missing", "", "Is a directory"}},
        {"missing again",
         [&] { boost::filesystem::remove(path); },
         false,
         {"the file is missing", "", "Is a directory", "the file is missing"}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.change();
        // The first check may add a message; the two after it see the same version and must add
        // none.
        for (int check = 0; check < 3; ++check) {
            texture->reload();
        }
        EXPECT_EQ(texture->isPlaceholder(), !s.shown);
        // Fatal on purpose of the loop below, which indexes both lists by the same number.
        ASSERT_EQ(told.size(), s.told.size());
        // Where the expected text is empty, any message that is not empty passes; elsewhere the
        // two must be equal.
        for (size_t i = 0; i < told.size(); ++i) {
            // The decoder's own words for what is not a picture.
            EXPECT_TRUE(s.told[i].isEmpty() ? !told[i].isEmpty() : told[i] == s.told[i]) << told[i].toStdString();
        }
    }
}

TEST_F(TextureTest, SequenceFramesOfOneSizeAreWrittenInPlace)
{
    // Built without a file, the texture starts as the checkerboard and gets its pictures from
    // setImage alone.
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

    // 16 x 4 has the same 64 pixels as 8 x 8, so a change of size cannot be told from the pixel
    // count; width and height both matter.
    QImage blue(16, 4, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    texture->setImage(blue);
    EXPECT_EQ(texture->frameSize(), QSize(16, 4));
    EXPECT_EQ(drawn(texture, 0, 0), QColor(Qt::blue));

    texture->setImage(QImage());
    EXPECT_EQ(texture->frameSize(), QSize(16, 4)) << "a null image changes nothing";
    // Read at the end, so that an upload GL rejected in one of the steps above shows up here.
    EXPECT_EQ(frame.glError(), 0u);
}

TEST_F(TextureTest, WhenTheUploadContextGoesTheTextureGoesWithIt)
{
    PreviewTesting::writeImage(dir / "picture.png", Qt::red);
    const auto texture = std::make_shared<Texture>(dir / "picture.png", uploads.get());
    EXPECT_NE(texture->textureId(), 0u);
    // Destroys the upload context while the Texture object lives on. From then on its id reads 0,
    // even though the frame's context, which shared the objects, still exists.
    uploads.reset();
    EXPECT_EQ(texture->textureId(), 0u);
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::green);
    // Each way of changing or binding the texture is tried without its context: the calls must
    // neither crash nor leave a GL error.
    texture->setImage(image);
    texture->reload();
    texture->setPlaceholder();
    frame.makeCurrent();
    texture->bind(0);
    EXPECT_EQ(frame.glError(), 0u);
}

TEST_F(TextureTest, ATextureDestroyedInTheViewsContextLeavesItCurrent)
{
    PreviewTesting::writeImage(dir / "picture.png", Qt::red);
    auto texture = std::make_shared<Texture>(dir / "picture.png", uploads.get());
    frame.makeCurrent();
    // This is the only reference, so the destructor runs right here. If it switches contexts to
    // free the GL texture, it has to switch back.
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
    // Either flag alone turns the picture upside down and both together cancel out, so blue is on
    // top only when exactly one is set.
    const Case cases[] = {{false, false, Qt::red}, {true, false, Qt::blue}, {false, true, Qt::blue}, {true, true, Qt::red}};
    frame.makeCurrent();
    TextureRect quad(texture, glm::vec3(0.0f), NoRotation, glm::vec2(64.0f, 64.0f));
    for (const Case& c : cases) {
        quad.setMirrored(c.mirrored);
        // The flip belongs to the frame's parameters and the mirroring to the quad, so the two
        // reach the drawing by different ways.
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
    EXPECT_TRUE(quad.isDirty());
    frame.clear(Black);
    quad.render(frame.params());
    EXPECT_EQ(quad.vbo(), 0u) << "no texture: nothing drawn, nothing made";

    PreviewTesting::writeImage(dir / "picture.png", Qt::red);
    quad.setTexture(std::make_shared<Texture>(dir / "picture.png", uploads.get()));
    quad.setSize(glm::vec2(32.0f, 16.0f));
    quad.setPosition(glm::vec3(10.0f, 10.0f, 0.0f));
    // Loading the picture went through the upload context, so the frame's has to be made current
    // again before the quad creates its buffer.
    frame.makeCurrent();
    quad.render(frame.params());
    EXPECT_FALSE(quad.isDirty());
    EXPECT_NE(quad.vbo(), 0u);
    // 32 x 16 around (10, 10) covers x from -6 to 26 and y from 2 to 18. So (24, 16) lies just
    // inside the corner and (28, 10) just beyond the right edge.
    EXPECT_EQ(frame.pixelAt(10 + 14, 10 + 6), QColor(Qt::red));
    EXPECT_EQ(frame.pixelAt(10 + 18, 10), Black);

    struct Change {
        const char* name;
        std::function<void()> apply;
        bool dirty;
    };
    // The order of the rows matters: setting the mirroring a second time is no change only because
    // the row before has set it.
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
        // Drawing uploads what changed and clears the flag, so the next row sees the effect of its
        // own setter alone.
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
    // The quad is given just the GL name, so the green texture has to stay alive while it is
    // drawn.
    quad.setTextureId(green->textureId());
    frame.clear(Black);
    quad.render(frame.params());
    EXPECT_EQ(frame.pixelAt(0, 0), QColor(Qt::green));
    // Zero means no name is set, and the quad goes back to the shared texture. The frame is not
    // cleared in between, but opaque red covers the green.
    quad.setTextureId(0);
    quad.render(frame.params());
    EXPECT_EQ(frame.pixelAt(0, 0), QColor(Qt::red));
}

// Works on plain memory and needs no GL context, hence no fixture.
TEST(TextureRect, VerticesOfTheRectangle)
{
    uint8_t bytes[TextureRect::BufferBytes];
    TextureRect::fillVertices(bytes, glm::vec2(4.0f, 2.0f), false, false);
    struct Vertex {
        float x, y, z;
        uint8_t colour[4];
        float u, v;
    };
    // 12 bytes of position, 4 of colour and 8 of texture coordinates make 24 without padding,
    // which is what allows the comparison byte by byte.
    static_assert(sizeof(Vertex) == TextureRect::VertexBytes);
    // A size of 4 x 2 around the origin gives corners at 2 and 1 to either side. Two triangles
    // make six vertices, with the corners of the shared diagonal repeated, and v is 1 along the
    // top edge.
    const Vertex expected[] = {{-2, 1, 0, {255, 255, 255, 255}, 0, 1}, {-2, -1, 0, {255, 255, 255, 255}, 0, 0},
                               {2, 1, 0, {255, 255, 255, 255}, 1, 1},  {2, 1, 0, {255, 255, 255, 255}, 1, 1},
                               {-2, -1, 0, {255, 255, 255, 255}, 0, 0}, {2, -1, 0, {255, 255, 255, 255}, 1, 0}};
    // Compares bits and not values, so a z of -0.0 would fail although it equals 0.
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof(expected)), 0);
}

} // namespace
