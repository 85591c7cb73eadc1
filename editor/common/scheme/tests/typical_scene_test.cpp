// The scheme of a typical emitter, <build>/screenshots/scheme_typical_emitter.png, for a person
// to look at: a new effect's emitter with its generator, parameters, linked functions, output
// stage and updater, plus globals, a block reflecting another block of the scheme and a block
// an export target cannot handle, after the floating layout settled. The test itself checks
// that the layout settles without leaving finite positions.
#include "common/accessors/emitter_accessor.h"
#include "common/scheme/block.h"
#include "common/scheme/block_link.h"
#include "common/scheme/block_reflection_link.h"
#include "common/scheme/emitter.h"
#include "common/scheme/testing/scheme_project.h"
#include "common/widgets/testing/widget_testing.h"

#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/func/block_func_random_vec.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_pos.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/export_error.h"
#include "particle_layout_model/testing/test_kinds.h"

#include <QGraphicsView>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Lerp = Plm::BlockFuncLerp<float>;

TEST(TypicalScene, ANewEffectsEmitterWithGlobalsAReflectionAndAnExportErrorSettles)
{
    SchemeTest::SchemeProject project;
    Plm::Emitter& emitter = project.effect().emitterList().get(0);
    auto time = Plm::BlockGlobTime::create();
    const Plm::Block* timeBlock = time.get();
    emitter.addBlock(std::move(time));
    emitter.addBlock(Plm::BlockGlobEmitterPos::create());
    auto lerp = std::make_unique<Lerp>();
    lerp->setPosition({420.0f, 330.0f});
    Lerp& fade = *lerp;
    emitter.addBlock(std::move(lerp));
    emitter.connectBlocks(*timeBlock, 0, fade, Lerp::InterpKey);
    // A reflection of the random vector, beside it.
    const Plm::IdList<Plm::BlockFunc>& funcs = emitter.funcBlocks();
    const Plm::Block* random = nullptr;
    for (const Plm::BlockFunc& func : funcs) {
        if (dynamic_cast<const Plm::BlockFuncRandomVec*>(&func)) {
            random = &func;
        }
    }
    ASSERT_TRUE(random);
    Plm::Block* reflection = emitter.addReflectionOf(*random);
    ASSERT_TRUE(reflection);
    reflection->asFunc()->setPosition(random->asFunc()->position() + glm::vec2(150.0f, 40.0f));

    auto scene = std::make_shared<Ple::Emitter>(nullptr, nullptr, nullptr,
                                                Ple::EmitterAccessor::create(project.handler(), emitter.id()));
    // An export target that cannot take the fade: the block, its unlinked inputs and its link.
    auto systemCompiler = std::make_shared<PlmTest::TestSystemCompiler>(project.effect());
    auto compiler = std::make_shared<PlmTest::TestEmitterCompiler>(*systemCompiler, emitter);
    compiler->addInvalidBlock(fade);
    compiler->addUnconnectedInput(fade.connectorRefByKey(Lerp::FromKey));
    compiler->addUnconnectedInput(fade.connectorRefByKey(Lerp::ToKey));
    compiler->addError(Plm::makeExportError(Plm::ExportErrorKind::TargetOwn, "Test", emitter.id(), fade.id()));
    scene->applyExportResults({compiler});

    // The 100 ms tick of the scheme window, for a minute of floating.
    const QPointF away(-1e6, -1e6);
    for (int tick = 0; tick < 600; ++tick) {
        scene->syncWithModel();
        scene->floatBlocks(0.1f, away);
    }
    for (const auto& [id, item] : scene->blockItems()) {
        EXPECT_TRUE(std::isfinite(item->pos().x()) && std::isfinite(item->pos().y()));
    }
    EXPECT_EQ(scene->linkItems().size(), emitter.numLinks());
    EXPECT_EQ(scene->reflectionLinkItems().size(), 1u);

    QGraphicsView view(scene.get());
    view.setBackgroundBrush(QColor(0x19, 0x23, 0x2D));
    view.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const QRectF content = scene->itemsBoundingRect().adjusted(-40, -40, 40, 40);
    view.resize(static_cast<int>(content.width()) + 4, static_cast<int>(content.height()) + 4);
    view.setSceneRect(content);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    WidgetTesting::saveScreenshot(&view, QStringLiteral("scheme_typical_emitter"));
}

} // namespace
