// Seeds for the model's fuzz targets that hold emitter guides: new effects of both renderer types
// and one whose guide sections were changed away from their defaults (so that kind caches are
// stored too). Each seed is written the way its target reads it, into fuzz_seeds/<corpus> under
// the build folder, and read back through the target's own path.

#include "particle_layout_model/effect/effect_template.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/sections/rotation.h"
#include "particle_layout_model/guide/sections/size.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/temp_dir.h"
#include "utils/testing/test_files.h"

#include "serializer/testing/bytes.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

using namespace Plm;

namespace {

// The build has to define this macro; the seeds go into one subfolder of it per corpus.
const boost::filesystem::path SeedDir = boost::filesystem::path(PLM_FUZZ_SEED_DIR);

void writeSeed(const std::string& corpus, const std::string& name, uint8_t selector, const SlTest::Bytes& body)
{
    // A selector of 0xff means that the file holds the body alone, so 0xff itself cannot be
    // written as a selector. Other values become one leading byte: selector 4 with a 100-byte body
    // gives a 101-byte file.
    const boost::filesystem::path dir = SeedDir / corpus;
    TestFiles::makeFolders(dir);
    std::string bytes = selector != 0xff ? std::string(1, static_cast<char>(selector)) : std::string();
    bytes.append(reinterpret_cast<const char*>(body.data()), body.size());
    TestFiles::writeFile(dir / name, bytes);
}

// Rotation, size and its change moved off their defaults; the size change left behind is cached.
void changeSections(System& effect)
{
    // Works on the first emitter, so the effect must have one; the caller checks this beforehand.
    // ASSERT_TRUE returns on failure, which needs a function returning void.
    Emitter& emitter = effect.emitters().get(0);
    EmitterGuide& guide = *emitter.guide();
    ASSERT_TRUE(guide.rotation()->setType(Eg::Rotation::VelocityFreeType));
    ASSERT_TRUE(guide.size()->setSizeType(1));
    // Goes to another change type and back: from 1 to 0 to 1, or from any other value to 1 and
    // back. The section ends on the type it started with, but has left both types on the way.
    const int32_t change = guide.size()->changeType();
    ASSERT_TRUE(guide.size()->setChangeType(change == 1 ? 0 : 1));
    ASSERT_TRUE(guide.size()->setChangeType(change));
}

// One effect to write seeds for. The name becomes part of the three file names and of the failure
// trace.
struct SeedCase {
    std::string name;
    int rendererType;
    bool changed;
};

} // namespace

TEST(GuideFuzzSeeds, EffectsWithGuidesAreWrittenForEveryModelTargetAndLoadBack)
{
    const SeedCase cases[] = {{"guide-cpu", 0, false}, {"guide-gpu33", 1, false}, {"guide-changed", 0, true}};
    for (const SeedCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlmTest::TempDir dir;
        auto project = Project::create(dir / "p.cvproj");
        ASSERT_TRUE(project);
        // Set before the effect is created, because the template chooses the new emitter's
        // generation kind by the project's renderer type.
        project->settings().setRendererType(c.rendererType);
        const auto handler = project->createSystemResource("fx", dir / "particles");
        ASSERT_TRUE(handler);
        ProjectResource& resource = *handler->resource();
        System& effect = resource.asSystemResource()->system();
        ASSERT_EQ(effect.emitters().size(), 1u);
        if (c.changed) {
            changeSections(effect);
        }

        // effect_fuzz: the stored effect.
        const SlTest::Bytes effectBytes = SlTest::revisionBytesOf(
            [&](Sl::RevisionSaver& saver) { effect.save(saver); });
        // This target's input has no selector, so the file is exactly the saved effect.
        writeSeed("effect_corpus", "seed-effect-" + c.name, 0xff, effectBytes);
        auto effectLoader = SlTest::revisionLoaderOver(effectBytes);
        const std::unique_ptr<System> effectAgain = System::createFromLoader(*effectLoader);
        // Loading takes two steps: the object is read from the stream, then afterLoad() completes
        // it, guides included. The checks come after both.
        effectAgain->afterLoad();
        ASSERT_EQ(effectAgain->emitters().size(), 1u);
        EXPECT_TRUE(effectAgain->emitters().get(0).guide());

        // load_fuzz: selector 4, a resource.
        const SlTest::Bytes resourceBytes =
            SlTest::revisionBytesOf([&](Sl::RevisionSaver& saver) { resource.save(saver); });
        // The selector goes only into the seed file. The loader below reads resourceBytes, which
        // starts directly with the resource.
        writeSeed("corpus", "seed-resource-" + c.name, 4, resourceBytes);
        auto resourceLoader = SlTest::revisionLoaderOver(resourceBytes);
        const std::unique_ptr<ProjectResource> resourceAgain = ProjectResource::create(*resourceLoader);
        resourceAgain->afterLoad();
        ASSERT_TRUE(resourceAgain->asSystemResource());
        EXPECT_TRUE(resourceAgain->asSystemResource()->system().emitters().get(0).guide());

        // files_fuzz: an even selector, the resource file.
        const std::vector<uint8_t> fileBytes = handler->fileBytes();
        ASSERT_FALSE(fileBytes.empty());
        // Zero serves as the even selector. The copy written to in.cved further down is the plain
        // file without that byte.
        writeSeed("files_corpus", "seed-resource-file-" + c.name, 0, fileBytes);
        // A second folder keeps the reopened file apart from the project that made it, so it has
        // to load from its own bytes.
        PlmTest::TempDir other;
        ProjectFolder folder(nullptr, other.path());
        TestFiles::writeFile(other / "in.cved", fileBytes.data(), fileBytes.size());
        // The resource is opened by its name without the extension: "in" finds in.cved. Opening
        // only yields the handler; load() then reads the content.
        const auto reopened = ProjectResourceHandler::open(nullptr, &folder, "in");
        ASSERT_TRUE(reopened);
        ASSERT_TRUE(reopened->load());
        // Loading must not alter the content: the reopened resource has to give back the same
        // bytes, not merely an equivalent effect.
        EXPECT_EQ(reopened->fileBytes(), fileBytes);
    }
}
