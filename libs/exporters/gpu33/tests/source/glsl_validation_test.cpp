// Every stage of every sample effect, compiled and linked by glslangValidator under both version
// lines the runtime uses: unminified with the plain stage macros, and cleaned and minified through
// the runtime's own stage texts.
#include "exporters/gpu33/tests/source/sample_effects.h"
#include "exporters/gpu33/testing/stage_programs.h"

#include <gtest/gtest.h>

namespace {

class GlslValidation : public testing::TestWithParam<Gpu33Test::SampleEffect> {};

TEST_P(GlslValidation, EveryStageCompilesAndLinks)
{
    PlmTest::EffectBuilder builder;
    GetParam().make(builder);
    Gpu33Test::expectEveryStageCompilesAndLinks(builder.effect());
}

INSTANTIATE_TEST_SUITE_P(SampleEffects, GlslValidation, testing::ValuesIn(Gpu33Test::sampleEffects()),
                         [](const testing::TestParamInfo<Gpu33Test::SampleEffect>& info) { return info.param.name; });

} // namespace
