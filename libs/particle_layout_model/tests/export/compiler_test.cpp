/*
 * Checks how an effect becomes ordered lists of block operations ready for export. An emitter
 * compiler fills separate chains for generating, initialising, updating, terminating and
 * constructing particles. A system compiler runs over the emitters, keeps the ones that succeed
 * and derives materials, textures, meshes, render styles and the total capacity from them. The
 * tests build an effect in memory, add and connect blocks, compile, and then compare chains,
 * recorded problems and tables. Expected operations name blocks by address, so the effect has to
 * stay alive and unchanged while results are compared.
 */
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_pos.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/export_error.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"

#include "serializer/testing/bytes.h"

#include "particle_layout_model/testing/effect_builder.h"
#include "particle_layout_model/testing/test_kinds.h"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;
using boost::uuids::uuid;

namespace {

// Holds one effect per test. Tests keep references to emitters and blocks while adding more, so
// the builder has to keep them at stable addresses.
struct EffectFixture : testing::Test {
    // Without the flag the emitter already has one generator and one positioner; a bare one starts
    // with neither, so a test can leave one of them out.
    Emitter& addEmitter(bool bare = false) { return builder.addEmitter(bare); }
    static std::unique_ptr<BlockPositioner> fixedPositioner() { return EffectBuilder::fixedPositioner(); }

    // Makes a new system compiler for each call, so a test can change the effect and compile again
    // without results left over from the first run.
    std::shared_ptr<TestSystemCompiler> compile()
    {
        auto compiler = std::make_shared<TestSystemCompiler>(effect);
        compiler->compile();
        return compiler;
    }

    // Compiles one emitter directly. The system compiler is constructed but not run, so the
    // enabled and standalone settings and the effect-wide tables play no part here.
    std::shared_ptr<TestEmitterCompiler> compileEmitter(Emitter& emitter)
    {
        // Passed by reference to the emitter compiler below, so it is kept in the fixture: a local
        // would be gone while the caller still uses the returned compiler. The next call replaces
        // it.
        systemCompiler = std::make_shared<TestSystemCompiler>(effect);
        // Shared ownership is required: compile() throws std::bad_weak_ptr on an object that no
        // shared_ptr owns.
        auto compiler = std::make_shared<TestEmitterCompiler>(*systemCompiler, emitter);
        compiler->compile();
        return compiler;
    }

    EffectBuilder builder;
    // Initialised from the builder, so it has to stay declared after it.
    System& effect = builder.effect();
    std::shared_ptr<TestSystemCompiler> systemCompiler;
};

} // namespace

TEST_F(EffectFixture, GeneratorAndPositionerMakeACompleteEmitter)
{
    Emitter& emitter = addEmitter();
    const auto compiler = compileEmitter(emitter);
    EXPECT_FALSE(compiler->hasErrors());
    // An operation is a block together with a number; both blocks here are entered under number 0.
    const std::vector<ExportOperation> expected{{&emitter.generatorBlocks().get(0), 0},
                                                {&emitter.positionerBlocks().get(0), 0}};
    EXPECT_EQ(compiler->operations(), expected);
    EXPECT_EQ(compiler->generatorChain().numUsedOutputs(), 0u);
    // The single operation in each of these three chains is the positioner. It is in all of them,
    // yet the emitter's combined list above has it once.
    EXPECT_EQ(compiler->initChain().numOperations(), 1u);
    EXPECT_EQ(compiler->initBurstChain().numOperations(), 1u);
    EXPECT_EQ(compiler->updateChain().numOperations(), 1u);
}

// A missing generator or positioner sets the failed state but leaves no message, so callers cannot
// rely on messages() alone to notice it.
TEST_F(EffectFixture, MissingGeneratorOrPositionerFailsWithoutARecord)
{
    Emitter& noPositioner = addEmitter(true);
    add(noPositioner, BlockGenPeriodic::create());
    auto compiler = compileEmitter(noPositioner);
    EXPECT_TRUE(compiler->isFailed());
    EXPECT_TRUE(compiler->hasErrors());
    EXPECT_TRUE(compiler->messages().empty());

    Emitter& noGenerator = addEmitter(true);
    add(noGenerator, fixedPositioner());
    add<TestConstruct>(noGenerator, 0, "t");
    compiler = compileEmitter(noGenerator);
    EXPECT_TRUE(compiler->hasErrors());
    EXPECT_EQ(compiler->constructChain().numOperations(), 1u); // the chains are still built

    // A constructor is optional: the default generator and positioner are enough.
    Emitter& noConstructor = addEmitter();
    EXPECT_FALSE(compileEmitter(noConstructor)->hasErrors());

    // A compiler on the stack has no owning shared_ptr, and the chain builders need a weak
    // reference to it, so compile() throws.
    TestEmitterCompiler unowned(*systemCompiler, noConstructor);
    EXPECT_THROW(unowned.compile(), std::bad_weak_ptr);
}

TEST_F(EffectFixture, ChainsFollowTheFixedOrder)
{
    Emitter& emitter = addEmitter();
    // The emitter already has a positioner, so this is the second one and is expected to stay out
    // of the chains.
    BlockPositioner& extra = add(emitter, fixedPositioner());
    BlockGlobTime& time = add(emitter, BlockGlobTime::create());
    TestFunc& f = add<TestFunc>(emitter);
    TestParam& param = add<TestParam>(emitter);
    TestTerminator& terminator = add<TestTerminator>(emitter);
    // The last two arguments make the constructor exportable and give it an input at key 0, which
    // is connected below.
    TestConstruct& construct = add<TestConstruct>(emitter, 0, "t", true, true);
    emitter.connectBlocks(time, 0, f, 0);
    emitter.connectBlocks(f, TestFunc::OutputKey, param, 0);
    emitter.connectBlocks(f, TestFunc::OutputKey, terminator, 0);
    emitter.connectBlocks(f, TestFunc::OutputKey, construct, 0);

    const auto compiler = compileEmitter(emitter);
    EXPECT_FALSE(compiler->hasErrors());
    const Block& generator = emitter.generatorBlocks().get(0);
    const Block& positioner = emitter.positionerBlocks().get(0);
    // The combined list starts with the global block, then the generator, the parameter with what
    // feeds it, the positioner, the terminator and the constructor. f stands before param because
    // param reads it, and it is not repeated for the terminator and the constructor, which read it
    // too.
    const std::vector<ExportOperation> expected{{&time, 0},      {&generator, 0},  {&f, 0},
                                                {&param, 0},     {&positioner, 0}, {&terminator, 0},
                                                {&construct, 0}};
    EXPECT_EQ(compiler->operations(), expected);
    // Each chain is complete in itself: time comes before f and f before param, since an input has
    // to be computed before the block that reads it.
    const std::vector<ExportOperation> init{{&time, 0}, {&f, 0}, {&param, 0}, {&positioner, 0}};
    EXPECT_EQ(compiler->initChain().operations(), init);
    EXPECT_EQ(compiler->updateChain().operations(), init);
    EXPECT_FALSE(compiler->initChain().hasOperation(extra, 0)); // only the first positioner
    // time and f appear again here although the init chain has them, as duplicates are dropped
    // within a chain and not between chains.
    const std::vector<ExportOperation> terminate{{&time, 0}, {&f, 0}, {&terminator, 0}};
    EXPECT_EQ(compiler->terminatorChain().operations(), terminate);
}

// Puts a refused block, a cycle and an open input into one emitter, to show that one problem does
// not hide the others.
TEST_F(EffectFixture, EveryProblemIsRecordedAndTheWalkGoesOn)
{
    Emitter& emitter = addEmitter();
    TestFunc& refused = add<TestFunc>(emitter);
    refused.accepted = false;
    TestFunc& a = add<TestFunc>(emitter);
    TestFunc& b = add<TestFunc>(emitter);
    TestParam& p1 = add<TestParam>(emitter);
    TestParam& p2 = add<TestParam>(emitter);
    TestTerminator& open = add<TestTerminator>(emitter);
    emitter.connectBlocks(refused, TestFunc::OutputKey, p1, 0);
    // a and b feed each other, and p2 below is the way into the cycle.
    emitter.connectBlocks(a, TestFunc::OutputKey, b, 0);
    emitter.connectBlocks(b, TestFunc::OutputKey, a, 0);
    emitter.connectBlocks(a, TestFunc::OutputKey, p2, 0);

    const auto compiler = compileEmitter(emitter);
    EXPECT_TRUE(compiler->hasErrors());
    // Generator and positioner are present, so the emitter has errors but does not count as
    // failed.
    EXPECT_FALSE(compiler->isFailed());
    EXPECT_TRUE(compiler->isInvalidBlock(refused));
    // The walk enters from p2: a asks b, and b asks a again while a is still being visited. The
    // link from a to b is therefore the one that closes the cycle, not the one from b to a.
    const Link closing{a.connectorRefByKey(TestFunc::OutputKey), b.connectorRefByKey(0)};
    EXPECT_EQ(compiler->circularLinks(), std::vector<Link>{closing}); // reported once for all chains
    EXPECT_TRUE(compiler->isCircularLink(closing));
    EXPECT_TRUE(compiler->isUnconnectedInput(open.connectorRefByKey(0)));
    // Invalid blocks, circular links and open inputs are kept in lists of their own and produce no
    // message text.
    EXPECT_TRUE(compiler->messages().empty());
}

TEST(ExportErrors, RecordsMessagesAndEquality)
{
    const uuid emitter = randomUuid();
    const ExportError circular = makeExportError(ExportErrorKind::CircularReference, "GPU33", emitter);
    EXPECT_EQ(circular.message, "GPU33: Circular reference detected.");
    EXPECT_EQ(circular.emitterId, emitter);
    EXPECT_FALSE(circular.blockId);
    // 9 is not the value of a known kind, so the text falls back to the general one instead of
    // failing.
    EXPECT_EQ(makeExportError(static_cast<ExportErrorKind>(9), "GPU33").message, "GPU33: Unknown validation error.");
    EXPECT_EQ(exportErrorMessage(ExportErrorKind::NoPositioner, "GPU33"), "GPU33: Emitter has no positioner block.");
    EXPECT_EQ(makeExportError(ExportErrorKind::NoConstructor, "X", emitter, emitter).blockId, emitter);

    struct Case {
        ExportError a, b;
        bool equal;
    };
    // Sets the fields directly, so that a row can combine any kind, code and message.
    const auto record = [](const char* target, int32_t kind, int32_t code, const char* message = "") {
        ExportError e;
        e.target = target;
        e.kind = static_cast<ExportErrorKind>(kind);
        e.code = code;
        e.message = message;
        return e;
    };
    // Differing messages do not matter, while target and code have to match. Kinds 2 and 3 differ,
    // but kind 2 equals kind 0 when target and code agree.
    const std::vector<Case> cases{
        {record("C#", 0, 2, "one"), record("C#", 0, 2, "two"), true},
        {record("GPU33", 2, 0), record("GPU33", 3, 0), false},
        {record("GPU33", 2, 0), record("GPU33", 0, 0), true},
        {record("GPU33", 2, 0), record("C#", 2, 0), false},
        {record("", 0, 1), record("", 0, 0), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.target << static_cast<int32_t>(c.a.kind) << c.b.target
                                           << static_cast<int32_t>(c.b.kind);
    }
}

TEST_F(EffectFixture, RecordingKeepsLinksAndInputsOnceAndErrorsEveryTime)
{
    Emitter& emitter = addEmitter();
    const auto compiler = compileEmitter(emitter);
    // Both ends use random block ids: recording a link does not require its blocks to be in the
    // emitter.
    const Link link{ConnectorRef{randomUuid(), outputConnector(EnumConnectorType::Float, 1)},
                    ConnectorRef{randomUuid(), inputConnector(EnumConnectorType::Float, 0)}};
    compiler->addCircularLink(link);
    compiler->addCircularLink(link);
    EXPECT_EQ(compiler->circularLinks().size(), 1u);

    const uuid block = randomUuid();
    const ExportError blockError = makeExportError(ExportErrorKind::TargetOwn, "C#", emitter.id(), block);
    compiler->addError(blockError);
    compiler->addError(blockError);
    compiler->addError(makeExportError(ExportErrorKind::CircularReference, "C#", emitter.id()));
    compiler->addEmitterError(makeExportError(ExportErrorKind::NoGenerator, "GPU33", emitter.id()));
    // The two equal block errors both count, and the circular one makes three. The error added
    // through addEmitterError is kept apart and is not in this list.
    EXPECT_EQ(compiler->errors().size(), 3u);
    // Emitter errors come first although this one was added last; the others follow in the order
    // they were added. TargetOwn has no text of its own here and gets the general one.
    EXPECT_EQ(compiler->messages(),
              (std::vector<std::string>{"GPU33: Emitter has no generator block.", "C#: Unknown validation error.",
                                        "C#: Unknown validation error.", "C#: Circular reference detected."}));
    EXPECT_EQ(compiler->blockMessages(block).size(), 2u);
    EXPECT_EQ(compiler->emitterMessages(), std::vector<std::string>{"GPU33: Emitter has no generator block."});
}

TEST_F(EffectFixture, OnlyEnabledStandaloneEmittersAreCompiled)
{
    Emitter& disabled = addEmitter();
    disabled.setEnabled(false);
    auto compiler = compile();
    EXPECT_EQ(compiler->numEmitters(), 0u);
    EXPECT_TRUE(compiler->materials().empty());
    EXPECT_TRUE(compiler->meshes().empty());
    EXPECT_TRUE(compiler->renderStyles().empty());
    EXPECT_TRUE(compiler->errors().empty());
    // No error was recorded, but an effect without a compiled emitter has nothing to export.
    EXPECT_FALSE(compiler->canExport());

    Emitter& attachedOnly = addEmitter();
    attachedOnly.setStandalone(false);
    Emitter& running = addEmitter();
    running.setMaxNumParticles(40u);
    compiler = compile();
    ASSERT_EQ(compiler->numEmitters(), 1u);
    // Indices count compiled emitters only: running is the third emitter of the effect and still
    // gets index 0.
    EXPECT_EQ(compiler->emitterId(0), running.id());
    EXPECT_EQ(compiler->emitterEntries()[0].capacity, 40u);
    EXPECT_EQ(compiler->totalMaxParticles(), 40u);
    EXPECT_FALSE(compiler->isEmitterCompiled(&attachedOnly));
    EXPECT_EQ(compiler->materials(), std::vector<int32_t>{0}); // emitters without constructors too
    EXPECT_TRUE(compiler->canExport());
}

TEST_F(EffectFixture, FailedEmittersAreKeptApart)
{
    Emitter& broken = addEmitter(true);
    add(broken, BlockGenPeriodic::create());
    Emitter& healthy = addEmitter();
    const auto compiler = compile();
    EXPECT_EQ(compiler->numEmitters(), 1u);
    EXPECT_EQ(compiler->emitterIndex(&healthy), 0u);
    // There is one compiled emitter, so index 1 is one past the end. It means that the emitter was
    // not compiled and must not be used for a lookup.
    EXPECT_EQ(compiler->emitterIndex(&broken), 1u);
    EXPECT_TRUE(compiler->hasFailedEmitterCompiler(broken.id()));
    ASSERT_NE(compiler->failedEmitterCompiler(broken.id()), nullptr);
    EXPECT_EQ(&compiler->failedEmitterCompiler(broken.id())->emitter(), &broken);
    EXPECT_EQ(compiler->failedEmitterCompilers().size(), 1u);
    EXPECT_FALSE(compiler->hasFailedEmitterCompiler(healthy.id()));
    EXPECT_TRUE(compiler->canExport()); // a failed emitter is not an effect error
}

// Emitters whose constructors are of the same kind share one mesh, which remembers the first such
// constructor and has room for all their particles.
TEST_F(EffectFixture, MeshesPerConstructorKind)
{
    Emitter& quadsA = addEmitter();
    Emitter& strip = addEmitter();
    Emitter& quadsB = addEmitter();
    TestConstruct& firstQuads = add<TestConstruct>(quadsA, 0, "t");
    TestConstruct& firstStrip = add<TestConstruct>(strip, 1, "t");
    add<TestConstruct>(quadsB, 0, "t");
    // Not exportable, so it leaves the mesh capacity as it is.
    add<TestConstruct>(quadsB, 0, "t", false);
    quadsA.setMaxNumParticles(10u);
    strip.setMaxNumParticles(20u);
    quadsB.setMaxNumParticles(30u);

    const auto compiler = compile();
    ASSERT_EQ(compiler->meshes().size(), 2u);
    EXPECT_EQ(compiler->meshes()[0].construct, &firstQuads);
    // 10 from quadsA and 30 from quadsB; the strip's 20 go to its own mesh.
    EXPECT_EQ(compiler->meshes()[0].capacity, 40u);
    EXPECT_EQ(compiler->meshes()[1].construct, &firstStrip);
    EXPECT_EQ(compiler->meshes()[1].capacity, 20u);
    EXPECT_EQ(compiler->meshIndex(&firstStrip), 1u);
    EXPECT_EQ(compiler->textures(), std::vector<std::string>{"t"}); // non-exportable ones add nothing
}

TEST_F(EffectFixture, RenderStylesPairEveryMaterialWithEveryTexture)
{
    Emitter& first = addEmitter();
    Emitter& second = addEmitter();
    first.setMaterial(Ps::EnumMaterial::Add);
    second.setMaterial(Ps::EnumMaterial::Normal);
    effect.setBlendingOverride(SystemBlending::PerEmitter);
    TestConstruct& c1 = add<TestConstruct>(first, 0, "T1");
    TestConstruct& c2 = add<TestConstruct>(second, 0, "T2");

    const auto compiler = compile();
    // These are the enum values in the order the emitters bring them: Add is 1 and comes first, so
    // its index in this list is 0.
    EXPECT_EQ(compiler->materials(), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(compiler->textures(), (std::vector<std::string>{"T1", "T2"}));
    std::vector<std::pair<uint16_t, uint16_t>> styles;
    for (const auto& style : compiler->renderStyles()) {
        EXPECT_EQ(style.numTextures, 1u);
        styles.emplace_back(style.material, style.textures[0]);
    }
    // Each pair is a material index and a texture index. The pairs the emitters use themselves
    // come first, Add with T1 and Normal with T2, and the remaining combinations follow.
    EXPECT_EQ(styles, (std::vector<std::pair<uint16_t, uint16_t>>{{0, 0}, {1, 1}, {1, 0}, {0, 1}}));
    // One entry for each material index, all with the constructor's own texture. T1 is paired with
    // material 0 in style 0 and with material 1 in style 2.
    EXPECT_EQ(compiler->renderStyleIndices(&first, &c1), (std::vector<int32_t>{0, 2}));
    // T2 is paired with material 0 in style 3 and with material 1 in style 1, so the second entry
    // belongs to the emitter's own material.
    EXPECT_EQ(compiler->renderStyleIndices(&second, &c2), (std::vector<int32_t>{3, 1}));
    EXPECT_EQ(compiler->renderStyleIndex(&first, &c1), 0u);
    EXPECT_EQ(compiler->renderStyleIndex(&second, &c2), 1u);
    EXPECT_EQ(compiler->materialIndex(&second), 1u);
}

TEST_F(EffectFixture, AtMost256RenderStyles)
{
    struct Case {
        int materials;
        int textures;
        size_t styles;
        bool error;
    };
    // The number of styles is materials times textures: 3 x 85 = 255 still fits and 3 x 86 = 258
    // does not. Above the limit the styles are still listed in full, and the error is what blocks
    // the export.
    const std::vector<Case> cases{{1, 256, 256, false}, {1, 257, 257, true}, {3, 85, 255, false}, {3, 86, 258, true}};
    for (const Case& c : cases) {
        System fresh("fx");
        fresh.setBlendingOverride(SystemBlending::PerEmitter);
        for (int m = 0; m < c.materials; ++m) {
            auto emitter = std::make_unique<Emitter>("e");
            emitter->setMaterial(static_cast<Ps::EnumMaterial>(m));
            add(*emitter, BlockGenPeriodic::create());
            add(*emitter, fixedPositioner());
            // Only the first emitter gets constructors; for the others t starts at the end and the
            // loop does not run. Their materials still count, because each material is paired with
            // each texture.
            for (int t = m == 0 ? 0 : c.textures; t < c.textures; ++t) {
                add<TestConstruct>(*emitter, 0, "tex" + std::to_string(t));
            }
            fresh.addEmitterResource(std::make_unique<SystemResourceEmitter>(std::move(emitter)));
        }
        TestSystemCompiler compiler(fresh);
        compiler.compile();
        EXPECT_EQ(compiler.renderStyles().size(), c.styles) << c.materials << "x" << c.textures;
        if (c.error) {
            ASSERT_EQ(compiler.errorMessages().size(), 1u);
            EXPECT_EQ(compiler.errorMessages()[0],
                      "Too many render style combinations (>256). Reduce the number of unique material/texture "
                      "pairs.");
            // The limit concerns the whole effect, so the error names neither a target nor an
            // emitter.
            EXPECT_TRUE(compiler.errors()[0].target.empty());
            EXPECT_FALSE(compiler.errors()[0].emitterId);
        } else {
            EXPECT_TRUE(compiler.errors().empty());
        }
        EXPECT_EQ(compiler.canExport(), !c.error);
    }
}

TEST_F(EffectFixture, CapacitiesBeyond32BitsAreRefused)
{
    Emitter& first = addEmitter();
    Emitter& second = addEmitter();
    first.setMaxNumParticles(0xFFFFFFFFu);
    // One particle more than 32 bits can hold: a plain sum would wrap to 0.
    second.setMaxNumParticles(1u);
    const auto compiler = compile();
    EXPECT_EQ(compiler->totalMaxParticles(), 0xFFFFFFFFu); // the sum never wraps
    ASSERT_EQ(compiler->errors().size(), 1u);
    EXPECT_FALSE(compiler->canExport());
}

// Uses the real blocks instead of the test kinds, and a second emitter made from their serialized
// bytes.
TEST_F(EffectFixture, GlobalsGeneratorAndPositionerMakeAnExportableEffect)
{
    Emitter& emitter = addEmitter(true);
    BlockGlobTime& time = add(emitter, BlockGlobTime::create());
    BlockGlobEmitterPos& position = add(emitter, BlockGlobEmitterPos::create());
    auto rateFromTime = BlockGenEvenPeriodic::create();
    // Makes the rate an input connector, which has to exist before the link to FixedRateKey below
    // can be made.
    rateFromTime->fixedRateProp().setExternal(true);
    BlockGenEvenPeriodic& generator = add(emitter, std::move(rateFromTime));
    BlockPositioner& positioner = add(emitter, BlockPositioner::create());
    emitter.connectBlocks(time, 0, generator, BlockGenEvenPeriodic::FixedRateKey);
    emitter.connectBlocks(position, 0, positioner, BlockPositioner::PositionKey);

    // The blocks as a load brings them back: made by name, loaded, attached.
    Emitter& reloaded = addEmitter(true);
    for (uint32_t i = 0; i < emitter.allBlocks().size(); ++i) {
        reloaded.addBlock(loadBlockFromBytes(blockToBytes(emitter.allBlocks().get(i))));
    }
    // Keeps the copy out of the compilation, so the counts below come from the first emitter
    // alone.
    reloaded.setEnabled(false);

    const auto compiler = compile();
    EXPECT_TRUE(compiler->canExport());
    ASSERT_EQ(compiler->numEmitters(), 1u);
    // The cast is unchecked: it relies on TestSystemCompiler creating emitter compilers of this
    // type.
    const auto& emitterCompiler = static_cast<const TestEmitterCompiler&>(*compiler->emitterCompiler(0));
    const std::vector<ExportOperation> expected{
        {&time, 0}, {&position, 0}, {&generator, 0}, {&positioner, 0}};
    EXPECT_EQ(emitterCompiler.operations(), expected);
    // time is missing here because only the generator reads it; each chain takes in just the
    // globals it needs.
    const std::vector<ExportOperation> init{{&position, 0}, {&positioner, 0}};
    EXPECT_EQ(emitterCompiler.initChain().operations(), init);
    EXPECT_EQ(emitterCompiler.initBurstChain().operations(), init);
    EXPECT_EQ(emitterCompiler.updateChain().operations(), init);
    EXPECT_EQ(emitterCompiler.generatorChain().operations(),
              (std::vector<ExportOperation>{{&time, 0}, {&generator, 0}}));
    EXPECT_EQ(compiler->totalMaxParticles(), 100u);
    EXPECT_EQ(reloaded.allBlocks().size(), 4u);
    EXPECT_EQ(reloaded.positionerBlocks().get(0).connectors().size(), 1u);
}
