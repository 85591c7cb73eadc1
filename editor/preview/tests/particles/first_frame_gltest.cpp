/*
 * Compiles a project's effect, gives it one red quad emitter at (30, 20) and draws one frame of it
 * after an update of 0.1 s. The edit reaches the compiled resource through updateViews, so the
 * system shell is read from the resource after that call. The test asserts the frame, the compiled
 * content and the shell; the GL error, the saved picture and the pixel's colour are printed for a
 * person to read and decide nothing.
 */
#include "preview/compile/export_handler.h"
#include "preview/compile/exported_resource.h"
#include "preview/particles/particles.h"
#include "preview/render/texture.h"
#include "preview/testing/compile_project.h"
#include "preview/testing/gl_frame.h"
#include "preview/testing/test_effects.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/project/project.h"
#include "common/documents/project.h"

#include "particle_system/system.h"
#include "particle_system/system_inst.h"
#include "particle_system/mem_managed_system_shell.h"

#include <gtest/gtest.h>
#include <iostream>

TEST(Experiment, DefaultEffect)
{
    PreviewTesting::GlFrame frame(256, 256);
    ASSERT_TRUE(frame.isValid()) << frame.error().toStdString();
    PreviewTesting::CompileProject project;
    const auto path = project.addEffect("fx");
    auto compiled = project.cache().exportedResource(path);
    ASSERT_TRUE(compiled);
    ASSERT_TRUE(compiled->content);
    std::cout << "compilers " << compiled->content->compilers.size() << " shell " << bool(compiled->content->systemShell) << std::endl;
    PreviewTesting::setEmitters(project.effect(path), {});
    std::vector<std::unique_ptr<Plm::Emitter>> es;
    PreviewTesting::QuadEmitter q; q.position = {30, 20, 0}; q.colour = {1, 0, 0};
    es.push_back(q.build());
    PreviewTesting::setEmitters(project.effect(path), std::move(es));
    project.project().updateViews();
    std::cout << "rebuilt " << project.rebuilt.size() << " shell " << bool(compiled->content->systemShell) << std::endl;
    ASSERT_TRUE(compiled->content->systemShell);
    auto* sys = compiled->content->systemShell->system();
    std::cout << "textures " << sys->textureCount() << " name " << (sys->textureCount() ? sys->textureName(0) : "") << std::endl;
    frame.makeCurrent();
    PreviewTesting::writeImage("/tmp/white.png", Qt::white);
    auto tex = std::make_shared<Ple::Preview::Texture>("/tmp/white.png", frame.context());
    // The context is made current again after the texture is loaded, because the renderer built
    // next creates and uses GL objects.
    frame.makeCurrent();
    Ple::Preview::Particles particles(nullptr, 0, compiled->content->systemShell, nullptr, {tex}, glm::vec3(0), glm::quat(1, 0, 0, 0));
    particles.update(0.1f);
    frame.clear(QColor(50, 50, 50));
    particles.render(frame.params());
    particles.renderDebug(frame.params());
    auto* r = particles.renderer();
    (void)r;
    std::cout << "error " << frame.glError() << std::endl;
    std::cout << frame.save("experiment").toStdString() << std::endl;
    // pixelAt takes the effect's own coordinates, so this reads the middle of the quad placed at
    // (30, 20) above.
    QColor c = frame.pixelAt(30, 20);
    std::cout << c.red() << " " << c.green() << " " << c.blue() << std::endl;
}
