// Every output of every block kind, read in every place that reads block outputs: at a particle's
// start (a user parameter's start value), in its update (an updater's input), in the emitter's own
// code (its generator's input), at its end test (a terminator's input) and in the render stage (a
// quad's input). The GPU33 target takes the emitter or refuses it with a message; what it takes
// reads no stand-in and compiles in every stage; a case of each place and value type links. The
// fragment stage reads no block output: the render stage hands it what it needs.

#include "exporters/gpu33/compile/system_export_compiler.h"
#include "exporters/gpu33/testing/gpu33_effects.h"
#include "exporters/gpu33/testing/sample_effects.h"
#include "exporters/gpu33/testing/stage_programs.h"
#include "exporters/gpu33/writer/effect_source_writer.h"

#include "gpu33/v1.0/runtime/renderer/source/testing/glsl_validator.h"

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/block_kind_visit.h"
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/props/prop_base.h"
#include "particle_layout_model/testing/export_kinds.h"

#include "utils/hash/hashed_string.h"

#include <glm/ext/quaternion_float.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace Plm;
using Gpu33Test::add;

enum class Place { Start, Update, EmitterCode, End, Render };
constexpr Place Places[] = {Place::Start, Place::Update, Place::EmitterCode, Place::End, Place::Render};

const char* placeName(Place place)
{
    switch (place) {
    case Place::Start: return "start";
    case Place::Update: return "update";
    case Place::EmitterCode: return "emitter code";
    case Place::End: return "end test";
    case Place::Render: return "render";
    }
    return "?";
}

const char* typeName(EnumConnectorType type)
{
    switch (type) {
    case EnumConnectorType::Float: return "float";
    case EnumConnectorType::Vec2: return "vec2";
    case EnumConnectorType::Vec3: return "vec3";
    case EnumConnectorType::Quat: return "quat";
    }
    return "?";
}

// Calls make with a value of the connector type's C++ type.
template <typename Make>
auto ofType(EnumConnectorType type, Make make)
{
    switch (type) {
    case EnumConnectorType::Vec2: return make(glm::vec2());
    case EnumConnectorType::Vec3: return make(glm::vec3());
    case EnumConnectorType::Quat: return make(glm::quat());
    case EnumConnectorType::Float: break;
    }
    return make(0.0f);
}

bool isLinked(const Emitter& emitter, const Block& block, int32_t key)
{
    return emitter.findLinkIndex(block.connectorRefByKey(key)).has_value();
}

// A free input of the type that the block has, or gets when one of its properties becomes an
// input: the first the model gives.
boost::optional<int32_t> acceptingInput(const Emitter& emitter, Block& block, EnumConnectorType type)
{
    const auto freeInput = [&](const std::set<int32_t>& before) -> boost::optional<int32_t> {
        for (const Connector& connector : block.connectors()) {
            if (connector.isInput() && connector.type == type && !before.count(connector.index) &&
                !isLinked(emitter, block, connector.index)) {
                return connector.index;
            }
        }
        return boost::none;
    };
    if (auto input = freeInput({})) {
        return input;
    }
    for (PropBase* prop : block.props()) {
        if (prop->isExternal()) {
            continue;
        }
        std::set<int32_t> before;
        for (const Connector& connector : block.connectors()) {
            before.insert(connector.index);
        }
        prop->setExternal(true);
        if (auto input = freeInput(before)) {
            return input;
        }
        prop->setExternal(false);
    }
    return boost::none;
}

struct Reader {
    Block* block = nullptr;
    int32_t key = 0;
};

// The block that reads a value of the type in the place, added to the emitter, and its input;
// none when no block of the place takes the type.
boost::optional<Reader> addReader(Emitter& emitter, Place place, EnumConnectorType type)
{
    Block* block = nullptr;
    switch (place) {
    case Place::Start:
        block = ofType(type, [&](auto value) -> Block* {
            return &add(emitter, BlockParamUserTyped<decltype(value)>::create());
        });
        break;
    case Place::Update: {
        Block& param = *ofType(type, [&](auto value) -> Block* {
            auto created = BlockParamUserTyped<decltype(value)>::create();
            created->initProp().setExternal(false);
            return &add(emitter, std::move(created));
        });
        block = &add(emitter, std::make_unique<BlockParamUserUpdater>(dynamic_cast<BlockParamUser&>(param)));
        break;
    }
    case Place::EmitterCode:
        block = &emitter.generatorBlocks().get(0);
        break;
    case Place::End:
        block = &add<BlockTermLess>(emitter);
        break;
    case Place::Render: {
        auto& quads = add<BlockConstructQuads>(emitter);
        quads.setTexture(std::string("default.png"));
        if (type == EnumConnectorType::Quat) {
            quads.setRotationType(Ps::EnumConstructorQuadsRotationOp::Free);
        }
        block = &quads;
        break;
    }
    }
    const boost::optional<int32_t> key = acceptingInput(emitter, *block, type);
    if (!key) {
        return boost::none;
    }
    return Reader{block, *key};
}

// Feeds every free input of the emitter's blocks from a global parameter of its type, which every
// place reads.
void feedFreeInputs(Emitter& emitter)
{
    std::vector<std::pair<Block*, Connector>> free;
    for (Block& block : emitter.allBlocks()) {
        for (const Connector& connector : block.connectors()) {
            if (connector.isInput() && !isLinked(emitter, block, connector.index)) {
                free.emplace_back(&block, connector);
            }
        }
    }
    int fed = 0;
    for (const auto& [block, connector] : free) {
        Block& source = *ofType(connector.type, [&](auto value) -> Block* {
            auto param = BlockGlobParamTyped<decltype(value)>::create();
            param->setName("feed" + std::to_string(fed++));
            return &add(emitter, std::move(param));
        });
        emitter.connectBlocks(source, BlockGlobParam::OutputKey, *block, connector.index);
    }
}

// The block of the kind in a new emitter of the effect, with the generator and the positioner the
// emitter needs (the block itself when it is one).
Block& addSource(PlmTest::EffectBuilder& builder, Emitter& emitter, const PlmTest::KindEntry& kind)
{
    std::unique_ptr<Block> made = kind.make();
    Block* source = nullptr;
    if (made->asParamUserUpdater()) {
        auto& param = add(emitter, BlockParamUserTyped<float>::create());
        param.initProp().setExternal(false);
        source = &add(emitter, std::make_unique<BlockParamUserUpdater>(param));
    } else {
        source = &add(emitter, std::move(made));
    }
    if (!source->asGenerator()) {
        add(emitter, BlockGenApproxRate::create());
    }
    if (!source->asPositioner()) {
        add(emitter, PlmTest::EffectBuilder::fixedPositioner());
    }
    (void)builder;
    return *source;
}

struct Case {
    std::string name;
    // The place and the value type it reads.
    std::string reading;
    std::string source[2]; // unminified, minified
};

struct Sweep {
    size_t kinds = 0;
    size_t outputs = 0;
    size_t cases = 0;
    std::map<std::string, size_t> noReader;   // by place and type
    std::vector<std::string> modelRefuses;    // case names
    std::map<std::string, std::vector<std::string>> exporterRefuses; // message, cases
    std::vector<Case> taken;
    // Cases whose text the writer refused for reading the stand-in.
    std::vector<std::string> standIns;
};

Sweep sweepEveryOutput()
{
    Sweep sweep;
    for (const PlmTest::KindEntry& kind : PlmTest::everyKind()) {
        ++sweep.kinds;
        std::vector<Connector> outputs;
        {
            PlmTest::EffectBuilder probe;
            Emitter& emitter = probe.addEmitter(true);
            for (const Connector& connector : addSource(probe, emitter, kind).connectors()) {
                if (connector.isOutput()) {
                    outputs.push_back(connector);
                }
            }
        }
        sweep.outputs += outputs.size();
        for (const Connector& output : outputs) {
            for (const Place place : Places) {
                ++sweep.cases;
                const std::string name = std::string(kind.name) + " output " + std::to_string(output.index) + " (" +
                                         typeName(output.type) + ") read in " + placeName(place);
                PlmTest::EffectBuilder builder;
                Emitter& emitter = builder.addEmitter(true);
                Block& source = addSource(builder, emitter, kind);
                const boost::optional<Reader> reader = addReader(emitter, place, output.type);
                if (!reader) {
                    ++sweep.noReader[std::string(placeName(place)) + " of " + typeName(output.type)];
                    continue;
                }
                emitter.connectBlocks(source, output.index, *reader->block, reader->key);
                if (!emitter.findLinkIndexBetween(source, output.index, *reader->block, reader->key)) {
                    sweep.modelRefuses.push_back(name);
                    continue;
                }
                feedFreeInputs(emitter);
                const auto compiler = Plm::GPU33::SystemExportCompiler::create(builder.effect());
                const auto failed = compiler->failedEmitterCompilers();
                if (!failed.empty()) {
                    const std::vector<std::string> messages = failed.front()->messages();
                    if (messages.empty()) {
                        sweep.modelRefuses.push_back(name);
                    } else {
                        sweep.exporterRefuses[messages.front()].push_back(name);
                    }
                    continue;
                }
                Case taken{name, std::string(placeName(place)) + " " + typeName(output.type), {}};
                try {
                    for (const bool minified : {false, true}) {
                        taken.source[minified] = Gpu33Test::effectSource(builder.effect(), !minified, !minified);
                    }
                } catch (const Plm::GPU33::MissingValueError& error) {
                    sweep.standIns.push_back(name + ": " + error.what());
                    continue;
                }
                sweep.taken.push_back(std::move(taken));
            }
        }
    }
    return sweep;
}

TEST(OutputReads, EveryOutputReadInEveryPlaceHasAValueOrIsRefused)
{
    const Sweep sweep = sweepEveryOutput();
    // Every kind of the list, and reads enough to mean something.
    EXPECT_EQ(sweep.kinds, PlmTest::everyKind().size());
    EXPECT_EQ(sweep.kinds, Plm::BlockKindCount);
    EXPECT_GT(sweep.taken.size(), sweep.kinds);
    for (const std::string& standIn : sweep.standIns) {
        ADD_FAILURE() << standIn;
    }

    // What each case's text holds, compiled stage by stage in a few runs of the validator.
    struct Stage {
        const Case* of;
        std::string what;
    };
    std::vector<::GPU33::Testing::GlslStage> stages;
    std::vector<Stage> origins;
    // Linking takes a run of the validator per program, and what a read adds is checked by the
    // compile: the programs of the plain text of the first case of each place and value type are
    // linked, under both version lines.
    std::vector<std::pair<const Case*, Gpu33Test::StageProgram>> links;
    std::set<std::string> linkedReadings;
    for (const Case& taken : sweep.taken) {
        const bool link = linkedReadings.insert(taken.reading).second;
        for (const bool minified : {false, true}) {
            const std::string& source = taken.source[minified];
            EXPECT_EQ(source.find("_export_error"), std::string::npos) << taken.name << ":\n" << source;
            for (const std::string_view version : ::GPU33::Testing::GlslVersions) {
                for (Gpu33Test::StageProgram& program : Gpu33Test::stagePrograms(source, minified, version)) {
                    const std::string what = std::string(minified ? "minified " : "unminified ") +
                                             std::string(version) + ", " + program.name;
                    stages.push_back({"vert", program.vertex});
                    origins.push_back({&taken, what + " vertex"});
                    stages.push_back({"frag", program.fragment});
                    origins.push_back({&taken, what + " fragment"});
                    if (link && !minified) {
                        links.emplace_back(&taken, std::move(program));
                    }
                }
            }
        }
    }
    constexpr size_t Batch = 256;
    for (size_t first = 0; first < stages.size(); first += Batch) {
        const std::vector<::GPU33::Testing::GlslStage> batch(
            stages.begin() + static_cast<std::ptrdiff_t>(first),
            stages.begin() + static_cast<std::ptrdiff_t>(std::min(stages.size(), first + Batch)));
        const std::vector<::GPU33::Testing::GlslCheck> checks = ::GPU33::Testing::compileEachGlsl(batch);
        for (size_t i = 0; i < checks.size(); ++i) {
            EXPECT_TRUE(checks[i].compiled) << origins[first + i].of->name << ", " << origins[first + i].what << ":\n"
                                            << checks[i].log;
        }
    }
    for (const auto& [of, program] : links) {
        const ::GPU33::Testing::GlslCheck check = ::GPU33::Testing::linkGlsl(
            {::GPU33::Testing::GlslStage{"vert", program.vertex}, ::GPU33::Testing::GlslStage{"frag", program.fragment}});
        EXPECT_TRUE(check.compiled) << of->name << ", " << program.name << " links:\n" << check.log;
    }

    std::ostringstream summary;
    summary << sweep.kinds << " kinds, " << sweep.outputs << " outputs, " << sweep.cases << " cases: "
            << sweep.taken.size() << " taken, " << stages.size() << " stages compiled, " << links.size()
            << " programs linked\n";
    for (const auto& [what, count] : sweep.noReader) {
        summary << "  no reader in " << what << ": " << count << "\n";
    }
    summary << "  the model refuses " << sweep.modelRefuses.size() << "\n";
    for (const std::string& name : sweep.modelRefuses) {
        summary << "    " << name << "\n";
    }
    for (const auto& [message, names] : sweep.exporterRefuses) {
        summary << "  the target refuses " << names.size() << ": " << message << "\n";
        for (const std::string& name : names) {
            summary << "    " << name << "\n";
        }
    }
    RecordProperty("summary", summary.str());
    std::cout << summary.str();
}

// A function with a float output that it never writes: the stand-in of a writer that gives an
// output no value where it is read.
class SilentFunc final : public BlockFunc {
public:
    SilentFunc() = default;
    void updateConnectors() override { setConnectors({outputConnector(EnumConnectorType::Float, 0)}); }
    bool checkExport(EmitterExportValidityChecker&) const override { return true; }
    void writeExport(EmitterExportWriterBase&, unsigned int) const override {}
    const utils::HashedString& factoryName() const override
    {
        static const utils::HashedString name("test_silent");
        return name;
    }
    std::unique_ptr<Block> clone() const override { return std::make_unique<SilentFunc>(); }
};

TEST(OutputReads, ATextThatReadsTheStandInIsRefusedWithTheOutputItReads)
{
    PlmTest::EffectBuilder builder;
    Emitter& emitter = Gpu33Test::addEmitter(builder, "silent reader");
    auto& silent = add(emitter, std::make_unique<SilentFunc>());
    auto& param = add(emitter, BlockParamUserTyped<float>::create());
    emitter.connectBlocks(silent, 0, param, BlockParamUser::InitKey);
    const auto compiler = Plm::GPU33::SystemExportCompiler::create(builder.effect());
    ASSERT_TRUE(compiler->canExport());
    for (const bool minified : {false, true}) {
        std::ostringstream out;
        try {
            Plm::GPU33::writeEffectSource(out, *compiler, !minified, !minified);
            ADD_FAILURE() << "written:\n" << out.str();
        } catch (const Plm::GPU33::MissingValueError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("emitter \"silent reader\""), std::string::npos) << message;
            EXPECT_NE(message.find("output 0 of block test_silent has no value where block " +
                                   param.factoryName().text() + " reads it in a particle's start"),
                      std::string::npos)
                << message;
        }
    }
}

// A burst that a link sets may change from shot to shot: what the last shot kept is not in the
// GPU33 state, so a living particle that reads it is refused by name.
TEST(OutputReads, ALinkedBurstReadInAnUpdateIsRefusedByName)
{
    PlmTest::EffectBuilder builder;
    Emitter& emitter = builder.addEmitter(true, "bursts");
    auto& periodic = add<BlockGenEvenPeriodic>(emitter);
    periodic.burstProp().setExternal(true);
    add(emitter, PlmTest::EffectBuilder::fixedPositioner());
    auto& param = add(emitter, BlockParamUserTyped<float>::create());
    param.initProp().setExternal(false);
    auto& updater = add(emitter, std::make_unique<BlockParamUserUpdater>(param));
    emitter.connectBlocks(periodic, BlockGenEvenPeriodic::BurstSizeKey, updater, BlockParamUserUpdater::InputKey);
    feedFreeInputs(emitter);
    const auto compiler = Plm::GPU33::SystemExportCompiler::create(builder.effect());
    ASSERT_TRUE(compiler->canExport());
    std::ostringstream out;
    try {
        Plm::GPU33::writeEffectSource(out, *compiler, false, false);
        ADD_FAILURE() << "written:\n" << out.str();
    } catch (const Plm::GPU33::MissingValueError& error) {
        EXPECT_NE(std::string(error.what()).find("output " + std::to_string(BlockGenEvenPeriodic::BurstSizeKey) +
                                                 " of block gen_even_periodic has no value where block "
                                                 "param_user_updater reads it in a particle's update"),
                  std::string::npos)
            << error.what();
    }
}

} // namespace

