// What the GPU33 target takes: the refusals with their messages, and the five chains of a clean
// emitter.
#include "exporters/gpu33/compile/emitter_export_compiler.h"
#include "exporters/gpu33/compile/system_export_compiler.h"
#include "exporters/gpu33/compile/validation.h"
#include "exporters/gpu33/testing/gpu33_effects.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/construct/block_construct_strip.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/func/block_func_noise.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_manual.h"
#include "particle_layout_model/blocks/gen/block_gen_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_pos.h"
#include "particle_layout_model/blocks/glob/block_glob_num_particles.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/testing/export_kinds.h"

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using namespace Plm;
using Gpu33Test::add;
using Plm::GPU33::ValidationCode;

// Builds small effects in memory, compiles them for GPU33 and checks what each emitter's compiler
// records: chains of operations, errors, messages, invalid blocks and notes. A test first adds
// emitters and blocks through the builder, then calls compile(), which compiles the whole effect
// and afterwards makes one more compiler for the emitter under test. The tests read that returned
// compiler, or the system compiler kept in the fixture, so a later change to the effect shows only
// after another compile. The plain TEST cases need no effect and check the message and note
// functions directly.
struct CompilerFixture : testing::Test {
    Emitter& addEmitter(const std::string& name = "e") { return Gpu33Test::addEmitter(builder, name); }

    // The emitter's compiler within a compile of the whole effect (attached emitters first).
    std::shared_ptr<EmitterExportCompilerBase> compile(Emitter& emitter)
    {
        // The system compiler has to exist first, because the result for a parent depends on which
        // children the effect's compile accepted. Keeping it in the member lets it outlive this
        // call, since the emitter's compiler is created from a reference to it. A second compile()
        // in the same test replaces it.
        systemCompiler = Plm::GPU33::SystemExportCompiler::create(builder.effect());
        return Plm::GPU33::EmitterExportCompiler::create(*systemCompiler, emitter);
    }
    // Casting to a reference throws std::bad_cast for a compiler of another type, so a wrong type
    // ends the test instead of giving a null to check. The result refers into the object the
    // shared pointer owns, so the caller must keep that pointer while using it.
    static const Plm::GPU33::EmitterExportCompiler& gpu(const std::shared_ptr<EmitterExportCompilerBase>& compiler)
    {
        return dynamic_cast<const Plm::GPU33::EmitterExportCompiler&>(*compiler);
    }
    static bool allChainsEmpty(const Plm::GPU33::EmitterExportCompiler& c)
    {
        // The joined list is checked beside the five chains, so a refused emitter that leaves
        // operations behind in just one of the six places is still caught.
        return c.operations().empty() && c.generatorChain().operations().empty() && c.initChain().operations().empty()
               && c.initBurstChain().operations().empty() && c.updateChain().operations().empty()
               && c.constructChain().operations().empty();
    }
    // Compares the block's address alone and ignores the number paired with it, so one operation
    // of the block is enough for true, whichever it is.
    static bool hasOperationOf(const Plm::GPU33::EmitterExportCompiler& c, const Block& block)
    {
        return std::any_of(c.operations().begin(), c.operations().end(),
                           [&](const ExportOperation& op) { return op.first == &block; });
    }

    // A child emitter attached to a new parent emitter through a parameter-emitter block.
    BlockParamEmitter& attach(Emitter& parent, Emitter& child)
    {
        // Being attached takes both steps: the child gives up its standalone flag, and the parent
        // gets a block that names it by id. The block is returned so that a test can change it
        // before compiling.
        child.setStandalone(false);
        auto& block = add<BlockParamEmitter>(parent);
        // The id sits in two nested optionals and both are filled, so the block does name a child.
        block.setEmitterId(boost::make_optional(boost::make_optional(child.id())));
        return block;
    }

    // Declared before the system compiler and therefore destroyed after it, which keeps the effect
    // in place for as long as the compiler made from it.
    PlmTest::EffectBuilder builder;
    // Null until compile() or the test itself assigns it.
    std::shared_ptr<Plm::GPU33::SystemExportCompiler> systemCompiler;
};

TEST(Gpu33Validation, MessagesOfTheCodes)
{
    // The codes are written as plain numbers, so renumbering ValidationCode fails here even if the
    // messages move along with it. The last two rows hold values that belong to no known refusal:
    // they get a common text rather than an exception or an empty string.
    const std::pair<int32_t, const char*> cases[] = {
        {0, "GPU33: Per-emitter sorting override is not supported. Use system-level sorting instead."},
        {1, "GPU33: Age-based sorting is not supported with attached emitters. Remove attached emitters or use 'None' "
            "or 'Depth correct' sorting."},
        {2, "GPU33: Draw order is not supported. Attached emitters always render after parent."},
        {3, "GPU33: Disabling blending propagation to attached emitters is not supported. Propagation must be enabled "
            "for GPU33."},
        {4, "GPU33: This generator type is not supported. Use 'Approx Rate' or 'Approx Distance' generators instead."},
        {5, "GPU33: This constructor type is not supported."},
        {6, "GPU33: The particle count block is not supported."},
        {7, "GPU33: Texture names may not contain ';' or line breaks."},
        {9, "GPU33: Unknown validation error."},
        {-1, "GPU33: Unknown validation error."},
    };
    for (const auto& [code, message] : cases) {
        EXPECT_EQ(Plm::GPU33::validationMessage(code), message) << code;
    }
}

TEST(Gpu33Validation, ErrorRecordsCarryTheIdsGiven)
{
    // The braces set the first byte and leave the others zero. The two ids differ, so a record
    // that swapped emitter and block would fail below.
    const boost::uuids::uuid emitterId{{1}};
    const boost::uuids::uuid blockId{{2}};
    const ExportError both = Plm::GPU33::makeValidationError(ValidationCode::GeneratorType, emitterId, blockId);
    EXPECT_EQ(both.kind, ExportErrorKind::TargetOwn);
    EXPECT_EQ(both.code, 4);
    EXPECT_EQ(both.target, "GPU33");
    EXPECT_EQ(both.message, Plm::GPU33::validationMessage(4));
    EXPECT_EQ(both.emitterId, emitterId);
    EXPECT_EQ(both.blockId, blockId);

    // Ids that are not passed stay unset, so a reader of the record can tell "no block concerned"
    // from a block with some id.
    const ExportError none = Plm::GPU33::makeValidationError(ValidationCode::SortingOverride);
    EXPECT_FALSE(none.emitterId);
    EXPECT_FALSE(none.blockId);
}

// Follows one value through the chains. The position block feeds only the initial value of the
// parameter, so it belongs to init and not to update, while the parameter and the positioner take
// part in both. The joined list then names each of the five blocks once, although two of them
// stand in several chains.
TEST_F(CompilerFixture, CleanEmitterFillsTheChainsInTheirOrder)
{
    Emitter& emitter = addEmitter();
    // A user parameter from an emitter position, a terminator from the parameter, a constructor.
    auto& origin = add<BlockGlobEmitterPos>(emitter);
    auto& param = add<BlockParamUserTyped<glm::vec3>>(emitter);
    // Linking to InitKey is what brings the position block into the init chain. It also explains
    // why that block is not expected in the update chain.
    emitter.connectBlocks(origin, 0, param, BlockParamUser::InitKey);
    auto& quads = add<BlockConstructQuads>(emitter);
    // The fixture's addEmitter() has already put a generator and a positioner in place, so they
    // are fetched here rather than added.
    const BlockGenerator& generator = emitter.generatorBlocks().get(0);
    const BlockPositioner& positioner = emitter.positionerBlocks().get(0);

    const auto compiler = compile(emitter);
    // Stops at once on an error: a refused emitter has empty chains, and the comparisons below
    // would then fail without telling why. The printed messages give the reason.
    ASSERT_FALSE(compiler->hasErrors()) << testing::PrintToString(compiler->messages());
    const auto& c = gpu(compiler);
    EXPECT_EQ(c.generatorChain().operations(), (std::vector<ExportOperation>{{&generator, 0}}));
    // The order matters as much as the content. The position block has to come before the
    // parameter that reads it, and vector equality checks both.
    EXPECT_EQ(c.initChain().operations(), (std::vector<ExportOperation>{{&origin, 0}, {&param, 0}, {&positioner, 0}}));
    EXPECT_EQ(c.updateChain().operations(), (std::vector<ExportOperation>{{&param, 0}, {&positioner, 0}}));
    EXPECT_EQ(c.constructChain().operations(), (std::vector<ExportOperation>{{&quads, 0}}));
    // Each operation once, at its first place: generation, init, burst init, update, construction.
    EXPECT_EQ(c.operations(), (std::vector<ExportOperation>{
                                  {&generator, 0}, {&origin, 0}, {&param, 0}, {&positioner, 0}, {&quads, 0}}));
}

TEST_F(CompilerFixture, OnlyTheFirstPositionerIsCompiled)
{
    Emitter& emitter = addEmitter();
    // The emitter already has a positioner from addEmitter(), so this one comes second.
    const Block& second = add(emitter, PlmTest::EffectBuilder::fixedPositioner());
    const auto compiler = compile(emitter);
    // A surplus positioner is no error. It is passed over without a record and simply has no
    // operation.
    ASSERT_FALSE(compiler->hasErrors());
    EXPECT_TRUE(hasOperationOf(gpu(compiler), emitter.positionerBlocks().get(0)));
    EXPECT_FALSE(hasOperationOf(gpu(compiler), second));
}

TEST_F(CompilerFixture, TerminatorsJoinTheUpdateChain)
{
    Emitter& emitter = addEmitter();
    auto less = BlockTermLess::create();
    // Both operands are taken from the block itself, so the terminator needs no links to compile.
    less->lesserProp().setExternal(false);
    less->greaterProp().setExternal(false);
    const auto& terminator = add(emitter, std::move(less));
    const auto compiler = compile(emitter);
    ASSERT_FALSE(compiler->hasErrors()) << testing::PrintToString(compiler->messages());
    const auto& update = gpu(compiler).updateChain().operations();
    // Asks only whether the terminator is in the chain, not where, so the test does not depend on
    // its place beside the positioner.
    EXPECT_NE(std::find(update.begin(), update.end(), ExportOperation{&terminator, 0}), update.end());
}

TEST_F(CompilerFixture, NoGeneratorComesBeforeNoPositioner)
{
    // Called with true, the builder gives an emitter without generator and positioner, unlike the
    // fixture's addEmitter(). Both absences are reported in one compile, the generator first.
    Emitter& emitter = builder.addEmitter(true);
    const auto compiler = compile(emitter);
    EXPECT_EQ(compiler->messages(), (std::vector<std::string>{"GPU33: Emitter has no generator block.",
                                                              "GPU33: Emitter has no positioner block."}));
    // An ASSERT, because the lines below index the errors and would read past the end if there
    // were fewer than two.
    ASSERT_EQ(compiler->errors().size(), 2u);
    EXPECT_EQ(compiler->errors()[0].kind, ExportErrorKind::NoGenerator);
    EXPECT_EQ(compiler->errors()[1].kind, ExportErrorKind::NoPositioner);
    EXPECT_EQ(compiler->errors()[0].emitterId, emitter.id());
    // The error is about a block that does not exist, so only the emitter can be named.
    EXPECT_FALSE(compiler->errors()[0].blockId);
    EXPECT_TRUE(allChainsEmpty(gpu(compiler)));
}

TEST_F(CompilerFixture, DistanceAndPeriodicGeneratorsAreRefused)
{
    // Functions instead of ready blocks: each block is handed over to its emitter by unique_ptr,
    // so each pass has to make its own.
    const std::function<std::unique_ptr<Block>()> generators[] = {
        [] { return BlockGenDistance::create(); },
        [] { return BlockGenPeriodic::create(); },
    };
    for (const auto& make : generators) {
        // The effect grows by one emitter per pass and the refused ones stay in it. The single
        // error expected below thus also shows that a compiler reports on its own emitter alone.
        Emitter& emitter = builder.addEmitter(true);
        const Block& generator = add(emitter, make());
        // Without a positioner the compile would add a second error, and the count of one would no
        // longer isolate the generator.
        add(emitter, PlmTest::EffectBuilder::fixedPositioner());
        const auto compiler = compile(emitter);
        ASSERT_EQ(compiler->errors().size(), 1u) << testing::PrintToString(compiler->messages());
        // A refusal tied to a block appears in errors() but not in emitterErrors(), which in these
        // tests holds the refusals of the emitter's own settings.
        EXPECT_TRUE(compiler->emitterErrors().empty());
        const ExportError& error = compiler->errors()[0];
        EXPECT_EQ(error.code, 4);
        EXPECT_EQ(error.emitterId, emitter.id());
        EXPECT_EQ(error.blockId, generator.id());
        EXPECT_TRUE(compiler->isInvalidBlock(generator));
        EXPECT_EQ(compiler->blockMessages(generator.id()), std::vector<std::string>{Plm::GPU33::validationMessage(4)});
        EXPECT_TRUE(allChainsEmpty(gpu(compiler)));
    }
}

TEST_F(CompilerFixture, OtherGeneratorsPass)
{
    const std::function<std::unique_ptr<Block>()> generators[] = {
        [] { return BlockGenEvenPeriodic::create(); },
        [] { return BlockGenApproxManual::create(); },
        [] { return BlockGenApproxDistance::create(); },
        [] { return BlockGenApproxRate::create(); },
    };
    for (const auto& make : generators) {
        Emitter& emitter = builder.addEmitter(true);
        add(emitter, make());
        add(emitter, PlmTest::EffectBuilder::fixedPositioner());
        const auto compiler = compile(emitter);
        EXPECT_FALSE(compiler->hasErrors()) << testing::PrintToString(compiler->messages());
        // Having no errors is not enough: a generator skipped in silence would pass that check, so
        // the chain must also hold something.
        EXPECT_FALSE(gpu(compiler).generatorChain().operations().empty());
    }
}

TEST_F(CompilerFixture, AgeSortingOfAStandaloneEmitterWithAttachedEmitters)
{
    Emitter& parent = addEmitter("parent");
    Emitter& child = addEmitter("child");
    attach(parent, child);
    // The age sorting alone does not cause the refusal. It takes the attached child and the
    // effect's PerEmitter setting as well, and the end of the test removes just the last of these.
    parent.setSorting(ParticlesSorting::YoungerFirst);

    builder.effect().setSortingOverride(SystemSorting::PerEmitter);
    auto compiler = compile(parent);
    EXPECT_EQ(compiler->messages(), std::vector<std::string>{Plm::GPU33::validationMessage(1)});
    ASSERT_EQ(compiler->emitterErrors().size(), 1u);
    EXPECT_EQ(compiler->emitterErrors()[0].emitterId, parent.id());
    // The cause is a setting of the emitter, not a block, so no block id is given.
    EXPECT_FALSE(compiler->emitterErrors()[0].blockId);
    EXPECT_TRUE(allChainsEmpty(gpu(compiler)));

    // Depth correct makes every emitter sort by depth.
    builder.effect().setSortingOverride(SystemSorting::DepthCorrect);
    // The parent still asks for YoungerFirst, but the effect's setting now decides, so the same
    // emitter compiles. The effect has to be compiled anew for the change to count.
    EXPECT_FALSE(compile(parent)->hasErrors());
}

TEST_F(CompilerFixture, EmitterLevelRefusalsComeTogetherAndFirst)
{
    Emitter& parent = builder.addEmitter(true, "parent"); // no generator, no positioner either
    Emitter& child = addEmitter("child");
    attach(parent, child);
    parent.setSorting(ParticlesSorting::OlderFirst);
    parent.setSortingOverride(true);
    parent.setPropagateBlending(false);
    // Lets the parent's own age sorting count; with DepthCorrect, as in the test before, code 1
    // would not be raised.
    builder.effect().setSortingOverride(SystemSorting::PerEmitter);

    const auto compiler = compile(parent);
    // The errors come in the order 0, 1, 3, while the settings above were made in the order
    // sorting, override, blending. The order is thus the compiler's own and does not follow the
    // calls.
    ASSERT_EQ(compiler->emitterErrors().size(), 3u);
    EXPECT_EQ(compiler->emitterErrors()[0].code, 0);
    EXPECT_EQ(compiler->emitterErrors()[1].code, 1);
    EXPECT_EQ(compiler->emitterErrors()[2].code, 3);
    // A refusal of the settings does not end the checks: the search for generator and positioner
    // still runs, giving five messages from one compile, with the three about settings in front.
    EXPECT_EQ(compiler->messages(),
              (std::vector<std::string>{Plm::GPU33::validationMessage(0), Plm::GPU33::validationMessage(1),
                                        Plm::GPU33::validationMessage(3), "GPU33: Emitter has no generator block.",
                                        "GPU33: Emitter has no positioner block."}));
}

TEST_F(CompilerFixture, AttachedEmittersOfAnAttachedEmitterAreNotChecked)
{
    Emitter& middle = addEmitter("middle");
    Emitter& child = addEmitter("child");
    attach(middle, child);
    // The flag alone makes the difference, since no block carries this emitter. On a standalone
    // emitter the same child, blending and sorting give codes 1 and 3, as the test before shows.
    middle.setStandalone(false);
    middle.setPropagateBlending(false);
    middle.setSorting(ParticlesSorting::YoungerFirst);
    builder.effect().setSortingOverride(SystemSorting::PerEmitter);
    EXPECT_TRUE(compile(middle)->emitterErrors().empty());
}

TEST_F(CompilerFixture, DrawingBeforeTheParentIsRefused)
{
    Emitter& parent = addEmitter("parent");
    Emitter& child = addEmitter("child");
    BlockParamEmitter& block = attach(parent, child);
    // attach() leaves the block with its default order, which is accepted, so this line is the
    // sole cause of the refusal.
    block.setDrawOrder(BlockParamEmitter::EnumDrawOrder::BeforeParent);

    const auto compiler = compile(parent);
    ASSERT_EQ(compiler->errors().size(), 1u);
    EXPECT_EQ(compiler->errors()[0].code, 2);
    EXPECT_EQ(compiler->errors()[0].emitterId, parent.id());
    EXPECT_EQ(compiler->errors()[0].blockId, block.id());
    EXPECT_TRUE(compiler->isInvalidBlock(block));
    // The refused block is left out of the list of attached emitters too, so whoever walks that
    // list does not meet the child through it.
    EXPECT_TRUE(compiler->attachedEmitters().empty());
    EXPECT_FALSE(hasOperationOf(gpu(compiler), block));

    // The effect leaves the parent out and keeps its compiler for the messages.
    EXPECT_FALSE(systemCompiler->isEmitterCompiled(&parent));
    // The child is compiled before its parent and stands on its own result, so the parent's
    // failure does not take it along.
    EXPECT_TRUE(systemCompiler->isEmitterCompiled(&child));
    // Has to hold before the next line, which dereferences the failed compiler it looks up by id.
    ASSERT_TRUE(systemCompiler->hasFailedEmitterCompiler(parent.id()));
    EXPECT_EQ(systemCompiler->failedEmitterCompiler(parent.id())->blockMessages(block.id()),
              std::vector<std::string>{Plm::GPU33::validationMessage(2)});
}

TEST_F(CompilerFixture, AttachedEmitterDrawnAfterTheParentIsCompiled)
{
    Emitter& parent = addEmitter("parent");
    Emitter& child = addEmitter("child");
    BlockParamEmitter& block = attach(parent, child);
    const auto compiler = compile(parent);
    ASSERT_FALSE(compiler->hasErrors()) << testing::PrintToString(compiler->messages());
    // Guards the indexing below. An entry pairs the carrying block with the emitter itself, so the
    // id stored in the block has been resolved to the object by then.
    ASSERT_EQ(compiler->attachedEmitters().size(), 1u);
    EXPECT_EQ(compiler->attachedEmitters()[0].first, &block);
    EXPECT_EQ(compiler->attachedEmitters()[0].second, &child);
    EXPECT_TRUE(hasOperationOf(gpu(compiler), block));
}

TEST_F(CompilerFixture, AttachedEmitterThatWasNotCompiledIsSkippedSilently)
{
    Emitter& parent = addEmitter("parent");
    Emitter& child = builder.addEmitter(true, "child");
    add(child, BlockGenDistance::create()); // refused: the child is not compiled
    add(child, PlmTest::EffectBuilder::fixedPositioner());
    BlockParamEmitter& block = attach(parent, child);

    const auto compiler = compile(parent);
    // The child's refusal stays with the child's compiler. The parent gets neither an error nor a
    // message; it just loses the operation of the block that would have carried the child.
    EXPECT_FALSE(compiler->hasErrors()) << testing::PrintToString(compiler->messages());
    EXPECT_TRUE(compiler->attachedEmitters().empty());
    EXPECT_FALSE(hasOperationOf(gpu(compiler), block));
    // Rules out the other way to have no operation for the block, namely a parent that was not
    // compiled at all.
    EXPECT_FALSE(gpu(compiler).operations().empty());
    EXPECT_TRUE(systemCompiler->isEmitterCompiled(&parent));
    EXPECT_FALSE(systemCompiler->isEmitterCompiled(&child));
}

// One row of the expression table. The single input type is given to both inputs, and an unset
// output type leaves the block with the type its formula compiles to.
struct ExpressionCase {
    const char* text;
    EnumConnectorType inputType;
    boost::optional<EnumConnectorType> outputType; // an override of the compiled type
    bool accepted;
};

TEST_F(CompilerFixture, ExpressionsMustConvertToTheirOutputType)
{
    // The first row also shows that dt is a known name without being an input. In the third,
    // norm(a) is a vec3 and length(b) a float, so the product is a vec3 and agrees with the
    // output. In the fourth, a * 2 is a vec3 as well, but the override promises a float, so it is
    // refused.
    const ExpressionCase cases[] = {
        {"a * dt", EnumConnectorType::Float, boost::none, true},
        {"a + b * 2", EnumConnectorType::Float, boost::none, true},
        {"norm(a) * length(b)", EnumConnectorType::Vec3, boost::none, true},
        // Converts to vec3 where a float is given out.
        {"a * 2", EnumConnectorType::Vec3, EnumConnectorType::Float, false},
        // A name that is neither an input nor known.
        {"a + speed", EnumConnectorType::Float, boost::none, false},
    };
    for (const ExpressionCase& c : cases) {
        Emitter& emitter = addEmitter();
        auto expression = BlockFuncExpression::create();
        expression->setInputType(0, c.inputType);
        expression->setInputType(1, c.inputType);
        expression->setExpression(std::string(c.text));
        // Set only where the row asks for it: an override on the accepted rows would test the
        // declared type instead of the compiled one.
        if (c.outputType) {
            expression->outputTypeProp().setOverride(*c.outputType);
        }
        BlockFuncExpression& block = add(emitter, std::move(expression));
        const auto compiler = compile(emitter);
        // The block is linked to nothing, so it is checked by a direct call instead of through a
        // chain. A refusal is just the false returned; it adds no message.
        EXPECT_EQ(compiler->checkFuncExpression(block), c.accepted) << c.text;
        EXPECT_EQ(compiler->messages().size(), 0u) << c.text;
    }
}

TEST_F(CompilerFixture, RefusedExpressionInAChainIsInvalidWithoutMessage)
{
    Emitter& emitter = addEmitter();
    auto expression = BlockFuncExpression::create();
    expression->setExpression(std::string("a + unknown"));
    BlockFuncExpression& block = add(emitter, std::move(expression));
    auto& param = add<BlockParamUserTyped<float>>(emitter);
    // The link makes the init chain read the expression, so the refusal now comes up during the
    // compile itself.
    emitter.connectBlocks(block, BlockFuncExpression::OutputKey, param, BlockParamUser::InitKey);

    const auto compiler = compile(emitter);
    // hasErrors() is true while messages() is empty, so an empty message list must not be taken as
    // success. The invalid block is the only trace of the cause.
    EXPECT_TRUE(compiler->hasErrors());
    EXPECT_TRUE(compiler->isInvalidBlock(block));
    EXPECT_TRUE(compiler->messages().empty());
}

TEST_F(CompilerFixture, StripConstructorIsRefused)
{
    Emitter& emitter = addEmitter();
    const Block& strip = add<BlockConstructStrip>(emitter);
    const auto compiler = compile(emitter);
    ASSERT_EQ(compiler->errors().size(), 1u);
    EXPECT_EQ(compiler->errors()[0].code, 5);
    EXPECT_EQ(compiler->errors()[0].blockId, strip.id());
    EXPECT_EQ(compiler->errors()[0].message, "GPU33: This constructor type is not supported.");
    EXPECT_TRUE(compiler->isInvalidBlock(strip));
    // The constructor comes last in the order of the chains, yet its refusal leaves generation and
    // init empty too: an emitter is compiled whole or not at all.
    EXPECT_TRUE(allChainsEmpty(gpu(compiler)));
}

TEST_F(CompilerFixture, StripConstructorThatMakesNoGeometryIsNoProblem)
{
    Emitter& emitter = addEmitter();
    auto strip = BlockConstructStrip::create();
    // Switched off before the block is added. The kind is the one refused in the test before, so
    // the refusal depends on the constructor being exported and not just on its presence.
    strip->exportableProp().setDefault(false);
    add(emitter, std::move(strip));
    EXPECT_FALSE(compile(emitter)->hasErrors());
}

TEST_F(CompilerFixture, ParticleCountBlockIsRefusedOnce)
{
    Emitter& emitter = addEmitter();
    const Block& count = add<BlockGlobNumParticles>(emitter);
    // Read in the init, burst init and update chains.
    auto& param = add<BlockParamUserTyped<float>>(emitter);
    emitter.connectBlocks(count, 0, param, BlockParamUser::InitKey);

    const auto compiler = compile(emitter);
    // The block must give a single record, so meeting it again while another chain is built may
    // not add a second.
    ASSERT_EQ(compiler->errors().size(), 1u) << testing::PrintToString(compiler->messages());
    EXPECT_EQ(compiler->errors()[0].code, 6);
    EXPECT_EQ(compiler->errors()[0].blockId, count.id());
    EXPECT_EQ(compiler->errors()[0].message, "GPU33: The particle count block is not supported.");
    EXPECT_TRUE(compiler->isInvalidBlock(count));
}

TEST_F(CompilerFixture, UnusedParticleCountBlockIsNoProblem)
{
    Emitter& emitter = addEmitter();
    // No link reads the block, so no chain reaches it and its kind is not judged. The same block
    // with a link is refused in the test before.
    add<BlockGlobNumParticles>(emitter);
    EXPECT_FALSE(compile(emitter)->hasErrors());
}

TEST_F(CompilerFixture, TextureNamesThatSplitTheTextureListAreRefused)
{
    // A slash and a space are accepted. The semicolon and both line break characters are refused,
    // each in a row of its own, so dropping the check for one of them shows.
    const std::pair<const char*, bool> cases[] = {
        {"smoke.png", true}, {"dir/fire 2.png", true}, {"a;b.png", false}, {"a\nb.png", false}, {"a\rb.png", false},
    };
    for (const auto& [texture, accepted] : cases) {
        // A new emitter per row keeps the count of one error true, because errors are kept per
        // emitter and not per effect.
        Emitter& emitter = addEmitter();
        auto quads = BlockConstructQuads::create();
        quads->setTexture(std::string(texture));
        const Block& block = add(emitter, std::move(quads));
        const auto compiler = compile(emitter);
        EXPECT_EQ(compiler->hasErrors(), !accepted) << texture;
        if (!accepted) {
            ASSERT_EQ(compiler->errors().size(), 1u);
            EXPECT_EQ(compiler->errors()[0].code, 7);
            EXPECT_EQ(compiler->errors()[0].blockId, block.id());
            EXPECT_EQ(compiler->errors()[0].message, "GPU33: Texture names may not contain ';' or line breaks.");
            EXPECT_TRUE(compiler->isInvalidBlock(block));
        }
    }
}

TEST_F(CompilerFixture, RefusalsAreRecordsNeverExceptions)
{
    // One emitter per refusal, all in one effect.
    add(builder.addEmitter(true, "no blocks"), BlockGenDistance::create());
    Emitter& strip = addEmitter("strip");
    add<BlockConstructStrip>(strip);
    Emitter& texture = addEmitter("texture");
    auto quads = BlockConstructQuads::create();
    quads->setTexture(std::string("a;b"));
    add(texture, std::move(quads));
    Emitter& sorted = addEmitter("sorted");
    sorted.setSortingOverride(true);
    Emitter& parent = addEmitter("parent");
    // attach() returns the carrying block, so the draw order can be set in the same statement,
    // before the compile.
    attach(parent, addEmitter("child")).setDrawOrder(BlockParamEmitter::EnumDrawOrder::BeforeParent);

    // The assignment sits inside the macro so that the result can be used below. A throw here
    // would lose the other emitters' results along with the refused one.
    ASSERT_NO_THROW(systemCompiler = Plm::GPU33::SystemExportCompiler::create(builder.effect()));
    EXPECT_EQ(systemCompiler->numEmitters(), 1u); // the child
    // Of the six emitters, "no blocks", "strip", "texture", "sorted" and "parent" are refused,
    // which leaves one compiled.
    EXPECT_EQ(systemCompiler->failedEmitterCompilers().size(), 5u);
    for (const auto& failed : systemCompiler->failedEmitterCompilers()) {
        EXPECT_FALSE(failed->messages().empty()) << failed->emitter().name();
    }
}

TEST_F(CompilerFixture, SystemCompilerKeepsRefusedEmittersApart)
{
    Emitter& good = addEmitter("good");
    Emitter& bad = builder.addEmitter(true, "bad");
    ASSERT_NO_THROW(systemCompiler = Plm::GPU33::SystemExportCompiler::create(builder.effect()));
    ASSERT_EQ(systemCompiler->numEmitters(), 1u);
    EXPECT_EQ(systemCompiler->emitterEntries()[0].emitter, &good);
    // The pointer form of the cast gives null for another type, so a mismatch is an ordinary
    // failed expectation and not an exception.
    EXPECT_NE(dynamic_cast<Plm::GPU33::EmitterExportCompiler*>(systemCompiler->emitterCompiler(0)), nullptr);
    ASSERT_TRUE(systemCompiler->hasFailedEmitterCompiler(bad.id()));
    // One message for the generator and one for the positioner, both kept after the effect's
    // compile has finished.
    EXPECT_EQ(systemCompiler->failedEmitterCompiler(bad.id())->messages().size(), 2u);

    // The system compiler can also make a compiler on request, for an emitter it has compiled
    // already, and it too has to be of the GPU33 type.
    const auto made = systemCompiler->createEmitterCompiler(good);
    EXPECT_NE(std::dynamic_pointer_cast<Plm::GPU33::EmitterExportCompiler>(made), nullptr);
    EXPECT_FALSE(made->hasErrors());
}

// What GPU33 runs otherwise than the preview by design: each note on the blocks of the kinds it
// concerns, which stay valid, the emitter compiled; the system compiler hands out the compilers
// of the noted emitters.
TEST_F(CompilerFixture, BlocksGpu33RunsOtherwiseAreNotedAndStayValid)
{
    using Plm::GPU33::NoteCode;
    Emitter& emitter = addEmitter();
    // Takes out the generator that addEmitter() put in, so that the distance generator added next
    // is the emitter's only one.
    emitter.removeBlock(emitter.generatorBlocks().at(0));
    const auto& distance = add<BlockGenApproxDistance>(emitter);
    // The noise, random, lerp and expression blocks stay without links. Notes thus go by the
    // blocks an emitter has, whereas the particle count block is refused only once a chain reads
    // it.
    const auto& noise = add<BlockFuncNoise>(emitter);
    const auto& drawn = add<BlockFuncRandom>(emitter);
    const auto& normalized = add(emitter, PlmTest::expressionBlock("norm(p) * a", {{"p", EnumConnectorType::Vec3},
                                                                                    {"a", EnumConnectorType::Float}}));
    // Taken from left to right, a = 1 gives 1e-10, 1e10 and then 1e30, all within the range of a
    // float. Grouped otherwise, 1e20 * 1e20 is 1e40, beyond the largest float of about 3.4e38.
    const auto& beyondRange =
        add(emitter, PlmTest::expressionBlock("((a * 1e-10) * 1e20) * 1e20", {{"a", EnumConnectorType::Float}}));
    // With a = 1 and b = 1e8 in floats, a + b rounds to 1e8 and the result is 0, whereas
    // cancelling b first gives 1. The grouping therefore decides the value.
    const auto& cancelled = add(emitter, PlmTest::expressionBlock("(a + b) - b", {{"a", EnumConnectorType::Float},
                                                                                 {"b", EnumConnectorType::Float}}));
    // This expression and the lerp below are the counterexamples: they must come out with an empty
    // list of notes.
    const auto& plain = add(emitter, PlmTest::expressionBlock("a + 1", {{"a", EnumConnectorType::Float}}));
    const auto& lerp = add<BlockFuncLerp<float>>(emitter);
    Emitter& child = addEmitter("child");
    const auto& carrier = attach(emitter, child);
    const auto compiler = compile(emitter);
    EXPECT_FALSE(compiler->hasErrors()) << testing::PrintToString(compiler->messages());
    // Turns codes into texts in the order given. The lists are compared as vectors, so the order
    // of a block's notes is checked too.
    const auto messages = [](std::initializer_list<NoteCode> codes) {
        std::vector<std::string> result;
        for (const NoteCode code : codes) {
            result.push_back(Plm::GPU33::noteMessage(code));
        }
        return result;
    };
    const std::pair<const Block*, std::vector<std::string>> cases[] = {
        {&distance, messages({NoteCode::DrawnShots, NoteCode::BirthTime, NoteCode::MoveWithoutTime})},
        {&noise, messages({NoteCode::Turbulence})},
        {&drawn, messages({NoteCode::DrawnValues})},
        {&normalized, messages({NoteCode::Precision})},
        {&beyondRange, messages({NoteCode::FloatRange})},
        {&cancelled, messages({NoteCode::Regrouping})},
        {&plain, {}},
        {&lerp, {}},
        {&carrier, messages({NoteCode::CarrierSlot})},
    };
    // A note is not a refusal: the same block must have its notes and yet be neither invalid nor
    // have a message.
    for (const auto& [block, notes] : cases) {
        EXPECT_EQ(compiler->blockNotes(block->id()), notes) << block->factoryName().text();
        EXPECT_FALSE(compiler->isInvalidBlock(*block)) << block->factoryName().text();
        EXPECT_TRUE(compiler->blockMessages(block->id()).empty()) << block->factoryName().text();
    }
    // The child has notes of its own, and this loop makes sure they do not turn up in the parent's
    // list.
    for (const ExportError& note : compiler->notes()) {
        EXPECT_EQ(note.target, "GPU33");
        EXPECT_EQ(note.emitterId, emitter.id());
    }
    // A compile of the effect hands out the noted emitters' compilers: both emitters draw at
    // random, the parent carries the child.
    ASSERT_EQ(systemCompiler->notedEmitterCompilers().size(), 2u);
    // The child comes first although it was added second, because attached emitters are compiled
    // before their parents.
    EXPECT_EQ(&systemCompiler->notedEmitterCompilers()[0]->emitter(), &child);
    EXPECT_EQ(&systemCompiler->notedEmitterCompilers()[1]->emitter(), &emitter);
}

// Every note has its message, and the even generator, whose counts and moments GPU33 shares with
// the preview, has none.
TEST(Gpu33Validation, NotesOfTheKinds)
{
    using Plm::GPU33::NoteCode;
    // Relies on the codes running from 0 without gaps and on FlushedSubnormals being the last. A
    // code added after it is tested only once this bound is moved.
    for (int32_t code = 0; code <= static_cast<int32_t>(NoteCode::FlushedSubnormals); ++code) {
        const std::string message = Plm::GPU33::noteMessage(static_cast<NoteCode>(code));
        // rfind with position 0 can match at the very start only, so the result 0 means that the
        // text begins with the prefix.
        EXPECT_EQ(message.rfind("GPU33: ", 0), 0u) << message;
        // This is the general text for a code without one of its own, so a new code whose message
        // was forgotten fails here.
        EXPECT_NE(message, "GPU33: Runs otherwise than the preview.") << code;
    }
    EXPECT_TRUE(Plm::GPU33::kindNotes("gen_even_periodic").empty());
    EXPECT_TRUE(Plm::GPU33::kindNotes("func_expression").empty()) << "an expression's notes are its formula's";
    EXPECT_EQ(Plm::GPU33::kindNotes("gen_approx_rate"),
              (std::vector<NoteCode>{NoteCode::DrawnShots, NoteCode::BirthTime}));
    const boost::uuids::uuid emitterId{{1}};
    const boost::uuids::uuid blockId{{2}};
    const ExportError note = Plm::GPU33::makeNote(NoteCode::Turbulence, emitterId, blockId);
    EXPECT_EQ(note.code, 0);
    EXPECT_EQ(note.message, Plm::GPU33::noteMessage(NoteCode::Turbulence));
    EXPECT_EQ(note.blockId, blockId);
}

} // namespace
