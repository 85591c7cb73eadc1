// The GLSL of function blocks. Goals: the effect source of an emitter of 60 function blocks within
// 12 times that of 6 (BM_FunctionBlocks 60 against 6), and one curves block of 3 tracks of 100 keys
// within 40 times one of 1 track of 10 keys (BM_CurvesBlock 3/100 against 1/10).
#include "exporters/gpu33/compile/system_export_compiler.h"
#include "exporters/gpu33/writer/effect_source_builder.h"
#include "exporters/gpu33/writer/effect_source_writer.h"
#include "exporters/gpu33/writer/emitter_export_writer.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/func/block_func_conv2to3.h"
#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/func/block_func_noise.h"
#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/blocks/func/block_func_rot2vec.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/testing/effect_builder.h"
#include "particle_layout_model/testing/export_kinds.h"
#include "particle_layout_model/testing/test_kinds.h"

#include "utils/curves/plot.h"

#include <benchmark/benchmark.h>

#include <sstream>

namespace {

using namespace Plm;
using PlmTest::add;

Plm::Emitter& drawnEmitter(PlmTest::EffectBuilder& builder)
{
    Emitter& e = builder.addEmitter(true);
    e.setMaxNumParticles(100u);
    add(e, BlockGenApproxRate::create());
    add(e, PlmTest::EffectBuilder::fixedPositioner());
    add(e, BlockConstructQuads::create());
    return e;
}

Plot track(int keys, float phase)
{
    Plot plot;
    for (int k = 0; k < keys; ++k) {
        const auto t = static_cast<float>(k);
        plot.addKey(PlotKeyCorner(t, std::sin(t + phase)));
    }
    return plot;
}

// Groups of six kinds, each feeding the next and the last read by a parameter: a random number,
// a curve of it, a vector at that angle, lifted to 3D, turbulence there and a formula over it.
void buildFunctionBlocks(PlmTest::EffectBuilder& builder, int groups)
{
    Emitter& e = drawnEmitter(builder);
    for (int g = 0; g < groups; ++g) {
        auto random = BlockFuncRandom::create();
        random->startProp().setExternal(false);
        random->endProp().setExternal(false);
        random->updateConnectors();
        auto& first = add(e, std::move(random));
        auto& curves = add(e, BlockFuncCurves::create());
        curves.setTrack(0, track(8, static_cast<float>(g)));
        e.connectBlocks(first, BlockFuncRandom::OutputKey, curves, BlockFuncCurves::InputKey);
        auto& vector = add(e, BlockFuncRot2Vec::create());
        vector.lengthProp().setExternal(false);
        vector.angleProp().setExternal(true);
        vector.updateConnectors();
        e.connectBlocks(curves, BlockFuncCurves::OutputKey, vector, BlockFuncRot2Vec::AngleKey);
        auto& lifted = add(e, BlockFuncConv2to3::create());
        e.connectBlocks(vector, BlockFuncRot2Vec::OutputKey, lifted, BlockFuncConv2to3::InputKey);
        auto& noise = add(e, BlockFuncNoise::create());
        e.connectBlocks(lifted, BlockFuncConv2to3::OutputKey, noise, BlockFuncNoise::InputKey);
        auto& formula = add(
            e, PlmTest::expressionBlock("p * 2 + cross(p, vec3(0, 0, 1))", {{"p", EnumConnectorType::Vec3}}));
        e.connectBlocks(noise, BlockFuncNoise::OutputKey, formula, 1);
        auto& user = add(e, BlockParamUserTyped<glm::vec3>::create());
        std::string name = "u";
        name += std::to_string(g);
        user.setName(name);
        e.connectBlocks(formula, BlockFuncExpression::OutputKey, user, BlockParamUser::InitKey);
    }
}

// The effect source as the preview writes it: minified, without the clean-up.
void BM_FunctionBlocks(benchmark::State& state)
{
    PlmTest::EffectBuilder builder;
    buildFunctionBlocks(builder, static_cast<int>(state.range(0) / 6));
    const auto compiler = GPU33::SystemExportCompiler::create(builder.effect());
    if (compiler->numEmitters() != 1) {
        state.SkipWithError("the emitter was refused");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream out;
        GPU33::writeEffectSource(out, *compiler, false, true);
        bytes = out.str().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// One curves block written into a section, as every section that reads it does.
void BM_CurvesBlock(benchmark::State& state)
{
    PlmTest::EffectBuilder builder;
    Emitter& e = drawnEmitter(builder);
    auto& curves = add(e, BlockFuncCurves::create());
    const auto tracks = static_cast<unsigned int>(state.range(0));
    curves.setNumTracks(tracks);
    for (unsigned int t = 0; t < tracks; ++t) {
        curves.setTrack(t, track(static_cast<int>(state.range(1)), static_cast<float>(t)));
    }
    const auto compiler = GPU33::SystemExportCompiler::create(builder.effect());
    GPU33::EffectSourceBuilder effect(*compiler, false, true);
    GPU33::EmitterExportWriter& writer = effect.writer(0);
    size_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream out;
        writer.beginSection(GPU33::Section::Update, out);
        curves.writeExport(writer, 0);
        writer.endSection();
        bytes = out.str().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

} // namespace

// Argument: function blocks.
BENCHMARK(BM_FunctionBlocks)->Arg(6)->Arg(60)->Unit(benchmark::kMicrosecond);
// Arguments: tracks, keys per track.
BENCHMARK(BM_CurvesBlock)->Args({1, 10})->Args({3, 100})->Unit(benchmark::kMicrosecond);
