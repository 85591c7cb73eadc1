/*
 * Tests the ways a position can be given as a shape: a point on a path or between two, a sphere or
 * circle, the emitter's position and the particle's own. Shapes that need blocks of their own
 * build them when created, link them in writeToEmitter and check them in readFromEmitter. The
 * tests change blocks behind a shape's back, save and load shapes in the current and the first
 * stored form, and switch the start position through the kinds. Shapes refer to their blocks by
 * id, so one loaded into the same guide finds the blocks of the shape that was saved.
 */
#include "particle_layout_model/testing/guide/position_guide.h"

#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/func/block_func_path.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/blocks/func/block_func_random_vec.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_pos.h"
#include "particle_layout_model/blocks/param/block_param_position.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/point.h"
#include "particle_layout_model/guide/values/position_shapes.h"
#include "particle_layout_model/guide/values/random.h"
#include "particle_layout_model/guide/values/value.h"
#include "particle_layout_model/guide/values/value_factory.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/testing/bytes.h"
#include "serializer/value_helpers.h"

#include "utils/curves/plot_key.h"

#include <map>
#include <string>

using namespace Plm;
using namespace Plm::Eg;
using namespace PlmGuideTest;
using SlTest::bytesOf;
using SlTest::readAll;

namespace {

constexpr int ShapeStartLevel = 4;

Path<glm::vec2> segment(const glm::vec2& from, const glm::vec2& to)
{
    Path<glm::vec2> path;
    path.pushBackLinear({false, from});
    path.pushBackLinear({false, to});
    return path;
}

struct PositionShapesTest : PositionGuide {
    // The value of the start position, switched to the kind.
    Value& startValue() const { return positionStart().point()->values()->valueAt(0); }

    // Loads into the fixture's own guide, so the ids in the bytes still lead to blocks in this
    // emitter.
    template <typename T>
    std::unique_ptr<T> reloaded(const SlTest::Bytes& bytes) const
    {
        std::unique_ptr<T> loaded;
        readAll(bytes, [&](Sl::Loader& loader) { loaded = std::make_unique<T>(*guide, ShapeStartLevel, loader); });
        return loaded;
    }
};

TEST_F(PositionShapesTest, APointBetweenPathsBuildsSixBlocksWithSixLinks)
{
    // Both counts come before create, which already builds blocks, so the differences cover the
    // whole shape.
    const uint32_t blocksBefore = numBlocks();
    const size_t linksBefore = emitter.links().size();
    const auto shape = PointBetweenPaths::create(*guide, ShapeStartLevel);
    shape->writeToEmitter();
    EXPECT_EQ(numBlocks(), blocksBefore + 6);
    EXPECT_EQ(emitter.links().size(), linksBefore + 6);

    EXPECT_EQ(shape->firstPathRefl().effective(), segment({-200, 100}, {-200, -100}));
    EXPECT_EQ(shape->secondPathRefl().effective(), segment({200, 100}, {200, -100}));
    const auto* first = block<BlockFuncPath>(shape->firstPathBlockId());
    const auto* second = block<BlockFuncPath>(shape->secondPathBlockId());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->path(), shape->firstPathRefl().effective());
    EXPECT_EQ(second->path(), shape->secondPathRefl().effective());

    const auto output = shape->outputConnector();
    ASSERT_TRUE(output);
    // The paths are two-dimensional, so the output comes from the conversion block that makes a
    // Vec3 of the result.
    const auto* conv = block<BlockFuncConv2to3>(output->blockId);
    ASSERT_NE(conv, nullptr);
    EXPECT_EQ(output->connector.type, EnumConnectorType::Vec3);
    shape->readFromEmitter();
    EXPECT_TRUE(shape->isValid());

    // Any one link gone: invalid, and nothing is relinked.
    emitter.removeLinksAt(first->connectorRefByKey(BlockFuncPath::PositionKey));
    // Validity is refreshed by the read. From then on the write leaves the missing link alone, so
    // a link removed by hand is not put back.
    shape->readFromEmitter();
    EXPECT_FALSE(shape->isValid());
    shape->writeToEmitter();
    EXPECT_FALSE(emitter.findLinkIndex(first->connectorRefByKey(BlockFuncPath::PositionKey)));
    EXPECT_FALSE(shape->outputConnector());
}

TEST_F(PositionShapesTest, APathOverrideIsMirroredAndDropped)
{
    const auto shape = PointBetweenPaths::create(*guide, ShapeStartLevel);
    shape->writeToEmitter();
    auto* first = block<BlockFuncPath>(shape->firstPathBlockId());
    // The path is set on the block alone; the read copies it into the shape's reflection as an
    // override.
    first->setPath(segment({0, 0}, {5, 5}));
    shape->readFromEmitter();
    EXPECT_TRUE(shape->firstPathRefl().hasOverride());
    EXPECT_EQ(shape->firstPathRefl().effective(), segment({0, 0}, {5, 5}));

    // The way back covers both sides: dropping the override in the shape must clear it on the
    // block too, or the next read would bring it back.
    shape->resetFirstOverride();
    EXPECT_FALSE(shape->firstPathRefl().hasOverride());
    EXPECT_FALSE(first->pathProp().hasOverride());
}

TEST_F(PositionShapesTest, APointFromPathTakesARandomFractionOfItsPath)
{
    const auto path = segment({-100, 0}, {100, 0});
    const auto shape = PointFromPath::create(*guide, ShapeStartLevel, path);
    shape->writeToEmitter();
    auto* pathBlock = block<BlockFuncPath>(shape->pathBlockId());
    ASSERT_NE(pathBlock, nullptr);
    EXPECT_EQ(pathBlock->path(), path);

    // The position along the path is itself a one-component MultiValue, random from 0 to 1, so a
    // particle can start anywhere from one end to the other.
    const MultiValue& parameter = *shape->parameter();
    ASSERT_EQ(parameter.size(), 1u);
    EXPECT_EQ(parameter.dimensions(), 1);
    EXPECT_EQ(parameter.valueAt(0).kind(), ValueKind::Random);
    const auto* random = dynamic_cast<const Value::Random*>(parameter.valueAt(0).kindObject());
    ASSERT_NE(random, nullptr);
    EXPECT_EQ(random->minValue(0), 0.0f);
    EXPECT_EQ(random->maxValue(0), 1.0f);
    ASSERT_TRUE(parameter.outputConnector());
    EXPECT_TRUE(linked(*parameter.outputConnector(), *pathBlock, BlockFuncPath::PositionKey));

    shape->readFromEmitter();
    EXPECT_TRUE(shape->isValid());
    ASSERT_TRUE(shape->pathOutputRef());
    // This reference is the block's direction connector, not the point that the shape outputs.
    EXPECT_EQ(shape->pathOutputRef()->connector.index, BlockFuncPath::DirectionKey);
    std::vector<Value*> values;
    shape->collectValues(values);
    EXPECT_EQ(values, std::vector<Value*>{&parameter.valueAt(0)});

    const uint32_t withShape = numBlocks();
    shape->removeBlocks();
    EXPECT_EQ(numBlocks(), withShape - 3);
}

TEST_F(PositionShapesTest, ASphereWritesAFixedRadiusIntoItsBlockAndLinksAnyOther)
{
    // The numbers are the fixed radius, the random minimum and maximum, then the curve; a new
    // sphere uses the fixed one.
    const auto sphere = Sphere::create(*guide, ShapeStartLevel, 150.0f, 100.0f, 150.0f, Plot());
    sphere->writeToEmitter();
    auto* randomVec = block<BlockFuncRandomVec>(sphere->randomVecBlockId());
    ASSERT_NE(randomVec, nullptr);
    EXPECT_EQ(randomVec->type(), EnumVectorTypes::Vec3);
    EXPECT_EQ(randomVec->radius(), 150.0f);
    EXPECT_FALSE(randomVec->isRadiusExternal());
    EXPECT_EQ(sphere->outputConnector(), randomVec->findConnectorRef(BlockFuncRandomVec::OutputKey));

    Value& radius = sphere->radius()->valueAt(0);
    // A random radius comes from an output, not a number, so the write marks the block's radius as
    // external and links it.
    ASSERT_TRUE(radius.setKind(ValueKind::Random));
    sphere->writeToEmitter();
    EXPECT_TRUE(randomVec->isRadiusExternal());
    ASSERT_TRUE(radius.outputConnector());
    EXPECT_TRUE(linked(*radius.outputConnector(), *randomVec, BlockFuncRandomVec::RadiusKey));
    sphere->readFromEmitter();
    EXPECT_TRUE(sphere->isValid());
}

TEST_F(PositionShapesTest, TheVectorTypeDecidesBetweenSphereAndCircle)
{
    // Both shapes use the same block class: the sphere needs it to yield Vec3, while the circle
    // works in Vec2 with a conversion block behind it for the Vec3 output.
    const auto sphere = Sphere::create(*guide, ShapeStartLevel, 1.0f, 0.0f, 1.0f, Plot());
    const auto circle = ValueCircle::create(*guide, ShapeStartLevel, 1.0f, 0.0f, 1.0f, Plot());
    sphere->writeToEmitter();
    circle->writeToEmitter();
    sphere->readFromEmitter();
    circle->readFromEmitter();
    EXPECT_TRUE(sphere->isValid());
    EXPECT_TRUE(circle->isValid());
    ASSERT_TRUE(circle->outputConnector());
    EXPECT_EQ(circle->outputConnector()->connector.type, EnumConnectorType::Vec3);
    EXPECT_NE(block<BlockFuncConv2to3>(circle->outputConnector()->blockId), nullptr);

    auto* sphereBlock = block<BlockFuncRandomVec>(sphere->randomVecBlockId());
    sphereBlock->typeProp().setOverride(EnumVectorTypes::Vec2);
    // The connectors are brought in line with the new type before the read.
    sphereBlock->updateConnectors();
    sphere->readFromEmitter();
    EXPECT_FALSE(sphere->isValid());
    EXPECT_FALSE(sphere->outputConnector());

    auto* circleBlock = block<BlockFuncRandomVec>(circle->randomVecBlockId());
    circleBlock->typeProp().setOverride(EnumVectorTypes::Vec3);
    circleBlock->updateConnectors();
    circle->readFromEmitter();
    EXPECT_FALSE(circle->isValid());
}

TEST_F(PositionShapesTest, AFirstFormSphereGetsTheOldRadiusDefaults)
{
    // The radii 5, 1 and 2 differ from the old defaults, so the 150, 100 and 150 below can only
    // come from the loader.
    const auto current = Sphere::create(*guide, ShapeStartLevel, 5.0f, 1.0f, 2.0f, Plot());
    const auto bytes = bytesOf([&](Sl::Saver& saver) {
        Sl::SaverGroup group(saver, 0);
        // The first form holds one bare value, a flag and the block's id, with no radii and no
        // curve; the loader wraps the value in a one-element MultiValue and fills in the rest.
        current->radius()->valueAt(0).save(saver);
        saver.writeBool("valid", true);
        Sl::saveUuid(nullptr, saver, current->randomVecBlockId());
    });
    std::unique_ptr<Sphere> loaded;
    readAll(bytes, [&](Sl::Loader& loader) { loaded = std::make_unique<Sphere>(*guide, ShapeStartLevel, loader, StoredBare{}); });
    EXPECT_EQ(loaded->radiusFixed(), 150.0f);
    EXPECT_EQ(loaded->radiusMin(), 100.0f);
    EXPECT_EQ(loaded->radiusMax(), 150.0f);
    ASSERT_NE(loaded->radiusCurve(), nullptr);
    ASSERT_EQ(loaded->radiusCurve()->numKeys(), 2u);
    EXPECT_EQ(loaded->radiusCurve()->key(0).type(), PlotKeyCorner::TypeCode);
    EXPECT_EQ(loaded->radiusCurve()->key(1).inValue(), 150.0f);
    EXPECT_EQ(loaded->dimensions(), 3);
    EXPECT_EQ(loaded->randomVecBlockId(), current->randomVecBlockId());
    ASSERT_EQ(loaded->radius()->size(), 1u);
    loaded->readFromEmitter();
    EXPECT_TRUE(loaded->isValid());
}

TEST_F(PositionShapesTest, ShapesSurviveSavingAndLoading)
{
    const auto between = PointBetweenPaths::create(*guide, ShapeStartLevel);
    const auto fromPath = PointFromPath::create(*guide, ShapeStartLevel, segment({0, 0}, {1, 1}));
    const auto circle = ValueCircle::create(*guide, ShapeStartLevel, 3.0f, 1.0f, 2.0f, Plot());
    // Compares by saving again: a field lost or altered in loading makes the two byte strings
    // differ. A field that save leaves out would not be noticed.
    const auto check = [&](const Value::ValuesBase& shape, const auto& loaded) {
        EXPECT_EQ(loaded->dimensions(), 3);
        EXPECT_EQ(bytesOf([&](Sl::Saver& saver) { loaded->save(saver); }),
                  bytesOf([&](Sl::Saver& saver) { shape.save(saver); }));
    };
    check(*between, reloaded<PointBetweenPaths>(bytesOf([&](Sl::Saver& saver) { between->save(saver); })));
    check(*fromPath, reloaded<PointFromPath>(bytesOf([&](Sl::Saver& saver) { fromPath->save(saver); })));
    check(*circle, reloaded<ValueCircle>(bytesOf([&](Sl::Saver& saver) { circle->save(saver); })));
}

TEST_F(PositionShapesTest, AFirstFormPointBetweenPathsReadsBarePaths)
{
    const auto bytes = bytesOf([&](Sl::Saver& saver) {
        Sl::SaverGroup group(saver, 0);
        saver.writeBool(nullptr, true);
        for (int i = 0; i < 6; ++i) {
            // Random ids, matching no block: the test looks at the paths alone and never reads
            // from the emitter.
            Sl::saveUuid(nullptr, saver, randomUuid());
        }
        // The bare form stores a path without any override, so both load as plain values with
        // nothing on top.
        savePath(saver, nullptr, segment({1, 2}, {3, 4}));
        savePath(saver, nullptr, segment({5, 6}, {7, 8}));
    });
    std::unique_ptr<PointBetweenPaths> loaded;
    readAll(bytes, [&](Sl::Loader& loader) {
        loaded = std::make_unique<PointBetweenPaths>(*guide, ShapeStartLevel, loader, StoredBare{});
    });
    EXPECT_EQ(loaded->firstPathRefl().effective(), segment({1, 2}, {3, 4}));
    EXPECT_EQ(loaded->secondPathRefl().effective(), segment({5, 6}, {7, 8}));
    EXPECT_FALSE(loaded->secondPathRefl().hasOverride());
}

TEST_F(PositionShapesTest, EmitterPositionsShareOneBlock)
{
    // The second create does not build another block; it counts one more use of the one the guide
    // already has.
    const auto first = ValueEmitterPosition::create(*guide);
    const auto second = ValueEmitterPosition::create(*guide);
    EXPECT_EQ(first->level(), 0);
    EXPECT_EQ(count("glob_emitter_pos"), 1u);
    EXPECT_EQ(first->emitterPosBlockId(), second->emitterPosBlockId());
    const auto output = first->outputConnector();
    ASSERT_TRUE(output);
    EXPECT_EQ(output->blockId, first->emitterPosBlockId());

    // The first removal gives back one of two uses, so the block stays; the second gives back the
    // last and deletes it.
    first->removeBlocks();
    EXPECT_EQ(count("glob_emitter_pos"), 1u);
    second->removeBlocks();
    EXPECT_EQ(count("glob_emitter_pos"), 0u);
    second->readFromEmitter();
    EXPECT_FALSE(second->isValid());
    EXPECT_FALSE(second->outputConnector());
    EXPECT_FALSE(guide->emitterPosBlock());
}

TEST_F(PositionShapesTest, AnEmitterPositionWhoseBlockWasDeletedStillGivesBackItsUse)
{
    const auto first = ValueEmitterPosition::create(*guide);
    const auto second = ValueEmitterPosition::create(*guide);
    // Deleting the block skips the guide's count, which still stands at two uses. Each shape must
    // give back its own, valid or not, or the entry would outlive its last user.
    emitter.removeBlock(first->emitterPosBlockId());
    first->readFromEmitter();
    second->readFromEmitter();
    EXPECT_FALSE(first->isValid());
    first->removeBlocks();
    ASSERT_TRUE(guide->emitterPosBlock());
    EXPECT_EQ(guide->emitterPosBlock()->refCount, 1u);
    second->removeBlocks();
    EXPECT_FALSE(guide->emitterPosBlock());
}

TEST_F(PositionShapesTest, TheParticlePositionIsTheStartPositionsOutput)
{
    // It passes on the start position's connector, so it stays valid only as long as the block
    // behind it exists.
    const auto position = ValueParticlePosition::create(*guide);
    EXPECT_EQ(position->level(), 4);
    EXPECT_EQ(position->outputConnector(), positionStart().outputConnector());
    position->readFromEmitter();
    EXPECT_TRUE(position->isValid());
    emitter.removeBlock(positionStart().positionBlockId());
    position->readFromEmitter();
    EXPECT_FALSE(position->isValid());
}

TEST_F(PositionShapesTest, OnlyPositionsAndPathPointsInsistOnThreeComponents)
{
    const auto particle = ValueParticlePosition::create(*guide);
    const auto emitterPosition = ValueEmitterPosition::create(*guide);
    const auto fromPath = PointFromPath::create(*guide, ShapeStartLevel, segment({0, 0}, {1, 0}));
    const auto sphere = Sphere::create(*guide, ShapeStartLevel, 1.0f, 0.0f, 1.0f, Plot());
    // The sphere can also give one or two components, while the other three shapes refuse both
    // counts.
    for (uint8_t n : {1, 2}) {
        EXPECT_FALSE(particle->supportsDimensions(n));
        EXPECT_FALSE(emitterPosition->supportsDimensions(n));
        EXPECT_FALSE(fromPath->supportsDimensions(n));
        EXPECT_TRUE(sphere->supportsDimensions(n));
    }
    EXPECT_TRUE(particle->supportsDimensions(3));
    EXPECT_TRUE(emitterPosition->supportsDimensions(3));
}

TEST_F(PositionShapesTest, TheStartPositionTakesEveryShapeAndRebuildsItsBlocks)
{
    struct Case {
        ValueKind kind;
        const char* block;
    };
    const std::vector<std::string> names{"func_path", "func_random_vec", "func_area", "func_lerp_vec2",
                                         "glob_emitter_pos", "func_conv2to3"};
    std::map<std::string, size_t> before;
    for (const auto& name : names) {
        before[name] = count(name);
    }
    for (const Case& c :
         {Case{ValueKind::PointFromPath, "func_path"}, Case{ValueKind::Sphere, "func_random_vec"},
          Case{ValueKind::Circle, "func_random_vec"}, Case{ValueKind::Area, "func_area"},
          Case{ValueKind::PointBetweenPaths, "func_lerp_vec2"}, Case{ValueKind::EmitterPosition, "glob_emitter_pos"}}) {
        ASSERT_TRUE(startValue().setKind(c.kind)) << c.block;
        EXPECT_EQ(startValue().kind(), c.kind);
        // One more than before, never two: sphere and circle follow each other with the same block
        // class, so a sphere block left behind would show up in the circle's turn.
        EXPECT_EQ(count(c.block), before[c.block] + 1) << c.block;
        const auto output = positionStart().point()->outputConnector();
        ASSERT_TRUE(output) << c.block;
        const auto* position = block<BlockParamPosition>(positionStart().positionBlockId());
        // setKind alone has linked the new shape to the position block; the test calls no separate
        // write.
        EXPECT_TRUE(linked(*output, *position, BlockParamPosition::InitKey)) << c.block;
        reread();
        EXPECT_TRUE(positionStart().isValid()) << c.block;
    }
    // Back to fixed: the shapes' blocks are gone.
    ASSERT_TRUE(startValue().setKind(ValueKind::Fixed));
    for (const auto& name : names) {
        EXPECT_EQ(count(name), before[name]) << name;
    }
}

TEST_F(PositionShapesTest, TheParticlePositionNeedsALaterLevelThanTheStartPosition)
{
    // The particle position is the start position's output, so using it here would feed the start
    // position from itself.
    EXPECT_FALSE(startValue().isKindAllowed(ValueKind::ParticlePosition));
    EXPECT_TRUE(startValue().isKindAllowed(ValueKind::EmitterPosition));
    auto factory = ValueFactory::make(*guide, 5, ValueKind::Fixed, glm::vec3(0.0f), {}, {}, Path<glm::vec2>());
    // Level 5 lies above the particle position's level 4, so the kind is allowed with three
    // components. With two, the same factory's value does not allow it, as the shape cannot be
    // reduced.
    const auto later = factory->create(3, ValueKind::ParticlePosition, false);
    EXPECT_EQ(later->kind(), ValueKind::ParticlePosition);
    EXPECT_NE(dynamic_cast<const ValueParticlePosition*>(later->kindObject()), nullptr);
    EXPECT_FALSE(factory->create(2, ValueKind::Fixed, false)->isKindAllowed(ValueKind::ParticlePosition));
}

TEST_F(PositionShapesTest, AShapeValueIsLoadedAsItsKind)
{
    ASSERT_TRUE(startValue().setKind(ValueKind::Circle));
    const auto bytes = bytesOf([&](Sl::Saver& saver) { startValue().save(saver); });
    std::unique_ptr<Value> loaded;
    // Loading goes through the point's factory, which restores the kind object along with the
    // stored kind; the circle then names the same block as the live value.
    readAll(bytes, [&](Sl::Loader& loader) { loaded = positionStart().point()->factory().load(loader); });
    EXPECT_EQ(loaded->kind(), ValueKind::Circle);
    const auto* circle = dynamic_cast<const ValueCircle*>(loaded->kindObject());
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->randomVecBlockId(),
              dynamic_cast<const ValueCircle*>(startValue().kindObject())->randomVecBlockId());
}

// A point from path of the first stored form: four blocks of an older chain.
struct FirstFormPointFromPath : PositionShapesTest {
    // Ids of the old chain's blocks, in the order they are stored.
    std::vector<boost::uuids::uuid> legacy;

    // Puts four real blocks in the emitter before writing their ids, so a test can see whether the
    // exchange removes them. The fields must be written in the order the loader reads them, with
    // the second group closed before the last two ids and the curve group nested at the end.
    std::unique_ptr<PointFromPath> load()
    {
        for (int i = 0; i < 4; ++i) {
            auto old = BlockFuncRandom::create();
            legacy.push_back(old->id());
            emitter.addBlock(std::move(old));
        }
        const auto bytes = bytesOf([&](Sl::Saver& saver) {
            Sl::SaverGroup group(saver, 0);
            saver.writeBool(nullptr, true);
            saver.writeUInt8(nullptr, 1);
            Sl::saveUuid(nullptr, saver, legacy[0]);
            {
                Sl::SaverGroup second(saver, 0);
                saver.writeBool(nullptr, true);
                Sl::saveUuid(nullptr, saver, legacy[1]);
            }
            Sl::saveUuid(nullptr, saver, legacy[2]);
            Sl::saveUuid(nullptr, saver, legacy[3]);
            savePath(saver, nullptr, segment({-1, 0}, {1, 0}));
            Sl::SaverGroup curve(saver, 0);
            saver.writeBool(nullptr, true);
            savePlot(nullptr, saver, Plot());
        });
        std::unique_ptr<PointFromPath> loaded;
        readAll(bytes, [&](Sl::Loader& loader) {
            loaded = std::make_unique<PointFromPath>(*guide, ShapeStartLevel, loader, StoredBare{});
        });
        return loaded;
    }
};

TEST_F(FirstFormPointFromPath, ItsBlocksAreReplacedByTheCurrentChain)
{
    const auto shape = load();
    EXPECT_EQ(shape->pathRefl().effective(), segment({-1, 0}, {1, 0}));
    // The exchange is triggered here: the four old blocks go, and a path block takes the stored
    // path with a random parameter to drive it.
    shape->onReflectionDetached();
    for (const auto& id : legacy) {
        EXPECT_FALSE(has(id));
    }
    ASSERT_NE(shape->parameter(), nullptr);
    EXPECT_EQ(shape->parameter()->valueAt(0).kind(), ValueKind::Random);
    auto* pathBlock = block<BlockFuncPath>(shape->pathBlockId());
    ASSERT_NE(pathBlock, nullptr);
    EXPECT_EQ(pathBlock->path(), segment({-1, 0}, {1, 0}));
    // The new blocks still need their links before the read can call the shape valid.
    shape->writeToEmitter();
    shape->readFromEmitter();
    EXPECT_TRUE(shape->isValid());

    // Once only.
    const uint32_t blocks = numBlocks();
    shape->onReflectionDetached();
    EXPECT_EQ(numBlocks(), blocks);
}

TEST_F(FirstFormPointFromPath, InAReflectingEmitterItWaitsForItsSourceWithAParameter)
{
    // With a reflection source set, the shape must not exchange its blocks by itself; it waits for
    // syncReflection.
    emitter.setReflectionSource(ReflSource{boost::none, randomUuid()});
    const auto shape = load();
    const uint32_t blocks = numBlocks();

    shape->onReflectionDetached();
    EXPECT_EQ(numBlocks(), blocks);
    // The parameter exists without blocks, so collecting values and saving work as they do for a
    // finished shape.
    ASSERT_NE(shape->parameter(), nullptr);
    shape->readFromEmitter();
    EXPECT_FALSE(shape->isValid());
    shape->writeToEmitter();
    EXPECT_FALSE(shape->outputConnector());
    std::vector<Value*> values;
    shape->collectValues(values);
    EXPECT_EQ(values.size(), 1u);
    const auto saved = bytesOf([&](Sl::Saver& saver) { shape->save(saver); });
    EXPECT_NE(reloaded<PointFromPath>(saved)->parameter(), nullptr);
    // The one count covers every call since the load: detaching, reading, writing, saving and
    // reloading leave the number of blocks as it was.
    EXPECT_EQ(numBlocks(), blocks);

    // The sync brings the source's state.
    const auto source = PointFromPath::create(*guide, ShapeStartLevel, segment({0, 0}, {2, 0}));
    // The sync takes over the source's path and parameter, element id included, and ends the wait:
    // the shape is valid without a further read.
    shape->syncReflection(*source);
    EXPECT_TRUE(shape->isValid());
    EXPECT_EQ(shape->parameter()->at(0).id, source->parameter()->at(0).id);
    EXPECT_EQ(shape->pathRefl().effective(), segment({0, 0}, {2, 0}));
}

TEST_F(FirstFormPointFromPath, UntouchedItCanStillBeReadAndSaved)
{
    const auto shape = load();
    // Without onReflectionDetached there is no current chain yet: the shape reads as invalid and
    // has no output, but must still save into a form that loads.
    shape->readFromEmitter();
    EXPECT_FALSE(shape->isValid());
    EXPECT_FALSE(shape->outputConnector());
    EXPECT_NE(reloaded<PointFromPath>(bytesOf([&](Sl::Saver& saver) { shape->save(saver); })), nullptr);
}

} // namespace
