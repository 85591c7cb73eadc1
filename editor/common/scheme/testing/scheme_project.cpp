/*
 * Sets up real model data for scheme tests: a project in a temporary directory with an effect, an
 * emitter in it, and scenes over that emitter. The fixture remembers the emitter by its id and
 * looks it up through the resource handler on each access. fillLargeScheme works on any emitter
 * and gives the same blocks and links for the same counts.
 */
#include "common/scheme/testing/scheme_project.h"

#include "common/accessors/emitter_accessor.h"
#include "common/block_renderers/testing/renderer_test_app.h"
#include "common/scheme/emitter.h"

#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"

#include <stdexcept>
#include <vector>

namespace SchemeTest {

SchemeProject::SchemeProject()
{
    // The application has to exist before the editor objects that rely on it, such as the scenes
    // made later.
    BrTest::ensureRendererApp();
    project_ = Plm::Project::create(dir_ / "scheme.cvproj");
    handler_ = project_->createSystemResource("fx", dir_ / "particles");
    if (!handler_) {
        throw std::runtime_error("The test project has no effect file");
    }
    auto emitter = std::make_unique<Plm::Emitter>("e");
    // Read the id before the move below, which leaves the local pointer empty.
    emitterId_ = emitter->id();
    effect().addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(emitter)));
}

SchemeProject::~SchemeProject() = default;

Plm::System& SchemeProject::effect() const
{
    return handler_->resource()->asSystemResource()->system();
}

Plm::Emitter& SchemeProject::emitter() const
{
    // The result is dereferenced at once, so the emitter must still be in the effect under this
    // id.
    return *effect().findEmitter(emitterId_);
}

void SchemeProject::addBlock(std::unique_ptr<Plm::Block> block) const
{
    emitter().addBlock(std::move(block));
}

Plm::Emitter& SchemeProject::addReflectingEmitter() const
{
    auto reflection = Plm::Emitter::createReflection(emitter(), Plm::ReflSource{boost::none, emitterId_});
    // Taken while the pointer still owns the emitter; the move hands over ownership and leaves the
    // object where it is.
    Plm::Emitter& added = *reflection;
    effect().addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(reflection)));
    // The emitter joins the effect first and is then filled from its source, so callers get it
    // with the reflected blocks in place.
    added.syncReflection(nullptr, &emitter(), Plm::ResourceMap{});
    return added;
}

std::shared_ptr<Ple::EmitterAccessor> SchemeProject::accessor() const
{
    return Ple::EmitterAccessor::create(handler_, emitterId_);
}

std::shared_ptr<Ple::Emitter> SchemeProject::makeScene() const
{
    return std::make_shared<Ple::Emitter>(nullptr, nullptr, nullptr, accessor());
}

std::shared_ptr<Ple::Emitter> SchemeProject::makeScene(const Plm::Emitter& emitter) const
{
    return std::make_shared<Ple::Emitter>(nullptr, nullptr, nullptr,
                                          Ple::EmitterAccessor::create(handler_, emitter.id()));
}

void fillLargeScheme(Plm::Emitter& emitter, int blocks, int links)
{
    constexpr int Globals = 8;
    constexpr int Params = 10;
    constexpr int Columns = 15;
    emitter.addBlock(Plm::BlockPositioner::create());
    emitter.addBlock(Plm::BlockGenPeriodic::create());
    for (int i = 0; i < Globals; ++i) {
        emitter.addBlock(Plm::BlockGlobTime::create());
    }
    for (int i = 0; i < Params; ++i) {
        emitter.addBlock(Plm::BlockParamUserTyped<float>::create());
    }
    using Lerp = Plm::BlockFuncLerp<float>;
    std::vector<const Lerp*> funcs;
    // The 2 stands for the positioner and the generator added above. With blocks = 100, 80
    // function blocks are made; with 20 or fewer, none, and the 20 fixed blocks remain.
    for (int i = 0; static_cast<int>(funcs.size()) + Globals + Params + 2 < blocks; ++i) {
        auto func = std::make_unique<Lerp>();
        // Fills rows of 15 from the left: i = 16 is column 1 of row 1, at (130, 290).
        func->setPosition(
            glm::vec2(static_cast<float>(i % Columns) * 130.0f, 200.0f + static_cast<float>(i / Columns) * 90.0f));
        // The raw pointer is kept before the move, as the links below need the block after the
        // emitter has taken it over.
        funcs.push_back(func.get());
        emitter.addBlock(std::move(func));
    }
    const int n = static_cast<int>(funcs.size());
    // Input slot s: block s mod n, key s / n, fed by another block's output.
    for (int s = 0; s < links && s < 3 * n; ++s) {
        const int target = s % n;
        // The offset runs from 1 to n - 1, so a block never feeds itself; this needs n of at least
        // 2. With n = 80 and s = 81, target is 1, key is 1, the offset is 1 + 1053 % 79 = 27 and
        // source is 28.
        const int source = (target + 1 + (s * 13) % (n - 1)) % n;
        emitter.connectBlocks(*funcs[source], Lerp::OutputKey, *funcs[target], s / n);
    }
}

} // namespace SchemeTest
