// The faces that depend on the block's emitter, effect or project: the user parameters' marker
// stripes, the attached emitter, and the constructors' textures.
#include "common/accessors/block_accessor.h"
#include "common/block_renderers/block_renderer.h"
#include "common/block_renderers/construct/construct.h"
#include "common/block_renderers/create_renderer.h"
#include "common/block_renderers/drawing.h"
#include "common/block_renderers/lines_renderer.h"
#include "common/block_renderers/testing/renderer_test_app.h"
#include "common/block_renderers/tests/gtest_qt.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/construct/block_construct_strip.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/emitter/user_param_indices.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/temp_dir.h"
#include "utils/testing/fifo_guard.h"

#include <boost/filesystem/operations.hpp>

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using glm::vec3;

// The colour (without its opacity) at a point of the body.
QRgb colourAt(const Ple::BlockRenderer& renderer, int x, int y)
{
    // The pixmap carries a margin of 3 pixels before the body, so body point (5, 15) is read at
    // pixmap pixel (8, 18). QColor::rgb() reports an opaque alpha of 0xFF whatever the pixel
    // holds, so expected colours must carry 0xFF as well.
    return renderer.pixmap().toImage().pixelColor(3 + x, 3 + y).rgb();
}

// An effect with two emitters; blocks are added to the first, global parameters to the second.
class EmitterContextTest : public ::testing::Test {
protected:
    // Runs before each test. The renderers draw into pixmaps, which need a Qt GUI application, so
    // that is ensured before anything else is made.
    void SetUp() override
    {
        BrTest::ensureRendererApp();
        effect = Plm::System::create("fx");
        auto first = std::make_unique<Plm::Emitter>("sparks");
        auto second = std::make_unique<Plm::Emitter>("trail");
        // The raw pointers are taken before the unique_ptrs are moved away; after the moves first
        // and second are null.
        emitter = first.get();
        attached = second.get();
        effect->addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(first)));
        effect->addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(second)));
    }

    // Moves a block into an emitter and hands back a reference of its own type, so a test can go
    // on changing it. A null target means the first emitter.
    template <typename T>
    T& add(std::unique_ptr<T> block, Plm::Emitter* target = nullptr)
    {
        // Bound before the move, because the unique_ptr no longer points at the block afterwards.
        T& added = *block;
        (target ? target : emitter)->addBlock(std::move(block));
        return added;
    }

    // Builds a scheme renderer, not a palette one (the last argument is false), and renders it
    // once. The accessor is given the block's bare address, so the block has to outlive the
    // renderer; a test that changes the block calls render() again.
    static std::unique_ptr<Ple::BlockRenderer> rendered(Plm::Block& block)
    {
        auto renderer = Ple::Br::createRenderer(nullptr, std::make_shared<Ple::BlockAccessorDirect>(&block), false);
        renderer->render();
        return renderer;
    }

    // The colour at the stripe's place: the body's left edge, halfway down.
    static QRgb stripe(const Ple::BlockRenderer& renderer)
    {
        // The height is asked of the renderer because faces differ in it: an updater is only 0.7
        // cells high, so a fixed y could miss its body.
        return colourAt(renderer, 5, renderer.bodyRect().height() / 2);
    }

    // Owns the emitters that the two raw pointers below refer to.
    std::unique_ptr<Plm::System> effect;
    Plm::Emitter* emitter = nullptr;
    Plm::Emitter* attached = nullptr;
};

// The expected colour is worked out independently of the drawing: the parameter's index in its
// emitter selects a palette entry, and both the parameter and its updater must show that entry.
TEST_F(EmitterContextTest, AParameterAndItsUpdatersShareTheStripeOfItsIndex)
{
    std::vector<Plm::BlockParamUser*> params;
    // All three parameters are in the emitter before the first index is read, so the loop below
    // compares stripes of an emitter that holds several.
    for (int i = 0; i < 3; ++i) {
        auto param = std::make_unique<Plm::BlockParamUserTyped<float>>();
        param->setInitExternal(false);
        params.push_back(&add(std::move(param)));
    }
    std::vector<glm::vec3> palette;
    Ple::Br::makeColorPalette(palette);
    for (Plm::BlockParamUser* param : params) {
        // Looked up anew on each pass, since the loop itself adds updater blocks to the emitter.
        // The result is dereferenced at once, which relies on the parameter having been added to
        // this emitter.
        const uint16_t index = *Plm::userParamIndex(emitter->userParamIndices(), param->id());
        // The alpha is forced to 0xFF to match what colourAt returns.
        const QRgb colour = 0xFF000000u | Ple::Br::paletteColor(palette, index);
        const auto renderer = rendered(*param);
        EXPECT_EQ(stripe(*renderer), colour);
        auto& updater = add(std::make_unique<Plm::BlockParamUserUpdater>(*param));
        const auto updaterRenderer = rendered(updater);
        EXPECT_EQ(updaterRenderer->cellsHigh(), 0.7f);
        EXPECT_EQ(updaterRenderer->caption(), QString());
        EXPECT_EQ(stripe(*updaterRenderer), colour);
        // The stripe takes the body's opacity.
        EXPECT_EQ(qAlpha(renderer->pixmap().toImage().pixel(3 + 5, 18)), 0xE0);
    }
    // Outside the stripe the body keeps its own colour.
    const auto renderer = rendered(*params[0]);
    // x = 20 lies to the right of the stripe, whose colour is sampled at x = 5.
    EXPECT_NE(colourAt(*renderer, 20, 15), stripe(*renderer));
}

// An absent stripe is shown by comparison: the point where it would be has the same colour as a
// point far to its right.
TEST_F(EmitterContextTest, WithoutAnIndexThereIsNoStripe)
{
    // A free parameter, and an updater whose parameter the emitter does not hold.
    Plm::BlockParamUserTyped<float> free;
    // This block was added to no emitter, so there is no index to take a colour from.
    const auto plain = rendered(free);
    EXPECT_EQ(stripe(*plain), colourAt(*plain, 80, 15));
    Plm::BlockParamUserTyped<float> elsewhere;
    auto& updater = add(std::make_unique<Plm::BlockParamUserUpdater>(elsewhere));
    const auto orphan = rendered(updater);
    // Both points are taken halfway down the low updater body, so they differ in x alone.
    EXPECT_EQ(stripe(*orphan), colourAt(*orphan, 60, orphan->bodyRect().height() / 2));
    // The label is present but empty, as there is no parameter to name the input; a missing label
    // would be boost::none and fail this comparison.
    EXPECT_EQ(orphan->connectorLabel(Plm::inputConnector(Plm::EnumConnectorType::Float, 0)), QString());
}

// The block takes its text from the attached emitter's name and its inputs from that emitter's
// global parameters. The test adds parameters one at a time to watch the count, the size and the
// labels follow.
TEST_F(EmitterContextTest, TheAttachedEmitterNamesTheBlockAndItsInputs)
{
    auto& block = add(Plm::BlockParamEmitter::create());
    const auto renderer = rendered(block);
    // The cast is unchecked, so it holds only while this kind is drawn by a LinesRenderer.
    EXPECT_EQ(static_cast<Ple::Br::LinesRenderer&>(*renderer).bodyLines(), QStringList({"(emitter)"}));
    std::vector<int32_t> keys;
    const char* names[] = {"wind", "gravity", "colour", "size", "heat", "glow"};
    // One row of cells for every two inputs.
    const float rows[] = {1, 1, 2, 2, 3, 3};
    // The order within a pass matters: the parameter is added and named, the emitter id is set
    // again, and only then is the face rendered and measured. With i = 2 there are three inputs,
    // which take two rows; with i = 3 the fourth input still fits in those two.
    for (int i = 0; i < 6; ++i) {
        auto& param = add(std::make_unique<Plm::BlockGlobParamTyped<vec3>>(), attached);
        param.setName(std::string(names[i]));
        // The input's key is the parameter's id word as a signed number, so the keys are collected
        // here to ask for the labels later.
        keys.push_back(static_cast<int32_t>(param.idWord()));
        block.setEmitterId(boost::optional<boost::uuids::uuid>(attached->id()));
        renderer->render();
        EXPECT_EQ(block.numConnectors(), static_cast<uint32_t>(i + 1));
        EXPECT_EQ(renderer->cellsHigh(), rows[i]);
        EXPECT_EQ(renderer->cellsWide(), 3.0f);
    }
    EXPECT_EQ(static_cast<Ple::Br::LinesRenderer&>(*renderer).bodyLines(), QStringList({"trail"}));
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(renderer->connectorLabel(Plm::inputConnector(Plm::EnumConnectorType::Vec3, keys[i])),
                  QString::fromLatin1(names[i]));
    }
    // Key 0 is the block's own position input, not a parameter of the attached emitter.
    EXPECT_EQ(renderer->connectorLabel(Plm::inputConnector(Plm::EnumConnectorType::Vec3, 0)),
              QStringLiteral("position"));
    // A key that matches no parameter gives an empty text, not a missing label.
    EXPECT_EQ(renderer->connectorLabel(Plm::inputConnector(Plm::EnumConnectorType::Vec3, 12345)), QString());
}

// Two ways to lose the attached emitter while the block still holds its id: the block stands
// outside any effect, or the emitter is gone from the effect.
TEST_F(EmitterContextTest, AnAttachmentOutsideAnEffectShowsEmptyLabelsAndTheEmitterPlaceholder)
{
    auto& param = add(std::make_unique<Plm::BlockGlobParamTyped<float>>(), attached);
    auto& block = add(Plm::BlockParamEmitter::create());
    block.setEmitterId(boost::optional<boost::uuids::uuid>(attached->id()));
    // The same block outside any emitter.
    std::unique_ptr<Plm::Block> free = block.clone();
    // The clone was taken after the id was set, but it was added to no emitter, so there is no
    // effect in which to look the id up.
    const auto renderer = rendered(*free);
    EXPECT_EQ(static_cast<Ple::Br::LinesRenderer&>(*renderer).bodyLines(), QStringList({"(emitter)"}));
    EXPECT_EQ(renderer->connectorLabel(
                  Plm::inputConnector(Plm::EnumConnectorType::Float, static_cast<int32_t>(param.idWord()))),
              QString());
    // An attached emitter that was removed.
    const auto inEffect = rendered(block);
    // Establishes that the name was found first, so the placeholder below can only come from the
    // removal.
    EXPECT_EQ(static_cast<Ple::Br::LinesRenderer&>(*inEffect).bodyLines(), QStringList({"trail"}));
    effect->removeResource(attached->id());
    // The same renderer is used again, which shows that the emitter's name is looked up at each
    // render and not kept from the one before. The attached pointer is not used after the removal.
    inEffect->render();
    EXPECT_EQ(static_cast<Ple::Br::LinesRenderer&>(*inEffect).bodyLines(), QStringList({"(emitter)"}));
}

// A project whose textures folder holds "default.png", and an effect file of it with one emitter.
class TexturedConstructorTest : public ::testing::Test {
protected:
    // Writes a real picture into the project's textures folder and places the emitter's effect in
    // the project through a resource handler, so that a constructor block can find its texture by
    // file name.
    void SetUp() override
    {
        BrTest::ensureRendererApp();
        project = Plm::Project::create(dir / "p.cvproj");
        ASSERT_TRUE(project);
        // Twice as wide as high and plain red: the tests rely on the size, the proportions and the
        // colour.
        QImage texture(40, 20, QImage::Format_ARGB32);
        texture.fill(Qt::red);
        // A new quads block shows this picture without setTexture being called, so the file name
        // has to stay the one the block starts with.
        ASSERT_TRUE(texture.save(QString::fromStdString((project->settings().texturesDir() / "default.png").string())));
        auto effect = Plm::System::create("fx");
        auto owned = std::make_unique<Plm::Emitter>("e");
        emitter = owned.get();
        effect->addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(owned)));
        handler = std::make_shared<Plm::ProjectResourceHandler>(
            project.get(), &project->rootFolder(), dir / "fx.cved",
            std::make_unique<Plm::ProjectResourceSystem>(std::move(effect)));
    }

    // Members are destroyed in reverse order: the handler, which was given pointers to the project
    // and its root folder, goes first, then the project, and the directory with their files last.
    PlmTest::TempDir dir;
    std::unique_ptr<Plm::Project> project;
    std::shared_ptr<Plm::ProjectResourceHandler> handler;
    Plm::Emitter* emitter = nullptr;
};

// Two renderers share one accessor and differ in the palette flag alone, so any difference between
// their faces comes from that flag.
TEST_F(TexturedConstructorTest, TheSchemeShowsTheTextureAndThePaletteDoesNot)
{
    auto quads = Plm::BlockConstructQuads::create();
    Plm::BlockConstructQuads& block = *quads;
    emitter->addBlock(std::move(quads));
    const auto accessor = Ple::makeBlockAccessor(block);
    const auto scheme = Ple::Br::createRenderer(nullptr, accessor, false);
    const auto palette = Ple::Br::createRenderer(nullptr, accessor, true);
    scheme->render();
    palette->render();
    const auto& schemeFace = static_cast<const Ple::Br::Construct&>(*scheme);
    EXPECT_EQ(schemeFace.icon().size(), QSize(40, 20));
    EXPECT_TRUE(static_cast<const Ple::Br::Construct&>(*palette).icon().isNull());
    // Fitted into 93 × 62 less 7 pixels on every side: 79 × 39.5 at (7, 11), centred.
    const QRgb red = qRgb(255, 0, 0);
    // The width limits the scale: 79 / 40 = 1.975 against 48 / 20 = 2.4. The picture thus covers x
    // from 7 to 86 and y from about 11 to 51. The centre and x = 8 fall inside it, while x = 4 and
    // y = 8 fall in the empty border.
    EXPECT_EQ(colourAt(*scheme, 46, 31), red);
    EXPECT_EQ(colourAt(*scheme, 8, 31), red);
    EXPECT_NE(colourAt(*scheme, 4, 31), red);
    EXPECT_NE(colourAt(*scheme, 46, 8), red);

    // A missing file leaves the body empty.
    block.setTexture(std::string("missing.png"));
    // schemeFace refers to this same renderer, so it shows the new state once render() has run.
    scheme->render();
    EXPECT_TRUE(schemeFace.icon().isNull());
}

// A picture's file bytes, PNG.
std::string fifoTexturePng(const QSize& size)
{
    // The bytes form a valid picture on purpose: if the pipe were read, the icon would not be null
    // and the test would notice.
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes.toStdString();
}

// What is not a regular file shows no texture and is never read (a FIFO would hold the scheme).
TEST_F(TexturedConstructorTest, ATextureThatIsNotARegularFileShowsNothing)
{
    const boost::filesystem::path textures = project->settings().texturesDir();
    // Serves the picture to whoever opens the pipe for reading and counts those opens.
    UtilsTesting::FifoGuard fifo(textures / "pipe.png", fifoTexturePng(QSize(8, 8)));
    // The link leads to the pipe, so the test of the file's type has to follow links.
    boost::filesystem::create_symlink(textures / "pipe.png", textures / "pipe-link.png");
    boost::filesystem::create_directories(textures / "folder.png");
    auto quads = Plm::BlockConstructQuads::create();
    Plm::BlockConstructQuads& block = *quads;
    emitter->addBlock(std::move(quads));
    const auto scheme = Ple::Br::createRenderer(nullptr, Ple::makeBlockAccessor(block), false);
    const auto& face = static_cast<const Ple::Br::Construct&>(*scheme);
    for (const char* texture : {"pipe.png", "pipe-link.png", "folder.png"}) {
        SCOPED_TRACE(texture);
        block.setTexture(std::string(texture));
        scheme->render();
        EXPECT_TRUE(face.icon().isNull());
    }
    // Checked after all three names, so an open through the link counts too. The null icons alone
    // would not show that the pipe was left alone.
    EXPECT_EQ(fifo.readerOpens(), 0) << "the FIFO is never opened";
}

// The picture is decoded once per version of its file: bytes changed under the same size and
// time are not read, a new time is.
TEST_F(TexturedConstructorTest, TheTextureIsReadAgainOnlyWhenItsFileChanges)
{
    const boost::filesystem::path file = project->settings().texturesDir() / "default.png";
    auto quads = Plm::BlockConstructQuads::create();
    Plm::BlockConstructQuads& block = *quads;
    emitter->addBlock(std::move(quads));
    const auto scheme = Ple::Br::createRenderer(nullptr, Ple::makeBlockAccessor(block), false);
    const auto& face = static_cast<const Ple::Br::Construct&>(*scheme);
    scheme->render();
    // The checks below mean something only if the picture was loaded once, so a failure here ends
    // the test.
    ASSERT_EQ(face.icon().size(), QSize(40, 20));

    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    // As long as the picture, so the size cannot give the change away.
    const std::string garbage(static_cast<size_t>(before.st_size), 'x');
    // The stream is a temporary, closed at the end of this statement. The bytes are therefore
    // written before the times are put back; a later write would move the modification time again.
    std::ofstream(file.string(), std::ios::binary | std::ios::trunc) << garbage;
    // Restored with nanoseconds, because a time rounded to seconds could already count as a new
    // version.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    scheme->render();
    EXPECT_EQ(face.icon().size(), QSize(40, 20)) << "the same version of the file";

    // One second later with the size unchanged, so the time is the sole sign of a new version.
    const struct timespec later[2] = {before.st_atim, {before.st_mtim.tv_sec + 1, before.st_mtim.tv_nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), later, 0), 0);
    scheme->render();
    EXPECT_TRUE(face.icon().isNull()) << "a new version, not a picture";
}

// Inputs are switched on one by one to cross the limit: three connectors still fit in two rows of
// cells, the fourth brings the third row.
TEST_F(TexturedConstructorTest, ConstructorsGrowAThirdRowWithMoreThanThreeConnectors)
{
    auto quads = Plm::BlockConstructQuads::create();
    Plm::BlockConstructQuads& block = *quads;
    emitter->addBlock(std::move(quads));
    const auto renderer = Ple::Br::createRenderer(nullptr, Ple::makeBlockAccessor(block), false);
    block.setColorExternal(true);
    block.setAlphaExternal(true);
    block.setFacedRotationExternal(true);
    renderer->render();
    ASSERT_EQ(block.numConnectors(), 3u);
    EXPECT_EQ(renderer->cellsWide(), 3.0f);
    EXPECT_EQ(renderer->cellsHigh(), 2.0f);
    block.setSizeExternal(true);
    renderer->render();
    ASSERT_EQ(block.numConnectors(), 4u);
    EXPECT_EQ(renderer->cellsHigh(), 3.0f);

    // The strip is measured without a render, so its height is already set when the renderer is
    // made.
    auto strip = Plm::BlockConstructStrip::create();
    EXPECT_EQ(
        Ple::Br::createRenderer(nullptr, std::make_shared<Ple::BlockAccessorDirect>(strip.get()), false)->cellsHigh(),
        2.0f);
}

} // namespace
