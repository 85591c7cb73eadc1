#pragma once

#include "particle_layout_model/blocks/func/block_func_area.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/testing/effect_builder.h"
#include "particle_layout_model/testing/export_kinds.h"
#include "particle_layout_model/testing/test_kinds.h"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

// The block rules the script targets (JavaScript, C#) share, checked against a target's emitter
// compiler.
namespace ScriptTest {

// An area block is accepted while its area is painted.
inline void expectAreasAcceptedWhilePainted(Plm::Emitter& emitter, Plm::EmitterExportValidityChecker& checker)
{
    Plm::BlockFuncArea& area = PlmTest::add(emitter, Plm::BlockFuncArea::create());
    EXPECT_TRUE(area.checkExport(checker)); // a new block holds a painted disc
    area.setArea(Plm::Area());
    EXPECT_FALSE(area.checkExport(checker));
    const uint8_t pixels[] = {255, 128, 0, 255};
    area.setArea(Plm::Area(0, 0, 2, 2, pixels));
    EXPECT_TRUE(area.checkExport(checker));
}

// An attached-emitter block of the builder's `emitter` is accepted while it names an enabled
// emitter of the effect.
inline void expectAttachedEmittersOfTheEffect(PlmTest::EffectBuilder& builder, Plm::Emitter& emitter,
                                              Plm::EmitterExportValidityChecker& checker)
{
    using Uuid = boost::uuids::uuid;
    Plm::Emitter& child = builder.addEmitter(false, "child");
    Plm::BlockParamEmitter& attach = PlmTest::add(emitter, Plm::BlockParamEmitter::create());
    EXPECT_FALSE(attach.checkExport(checker));
    attach.setEmitterId(boost::optional<Uuid>(child.id()));
    EXPECT_TRUE(attach.checkExport(checker));
    child.setEnabled(false);
    EXPECT_FALSE(attach.checkExport(checker));
    child.setEnabled(true);
    // An id that names no emitter of this effect.
    PlmTest::EffectBuilder other;
    attach.setEmitterId(boost::optional<Uuid>(other.addEmitter().id()));
    EXPECT_FALSE(attach.checkExport(checker));
}

// An expression block is accepted when it compiles and converts to its output type; `target`
// names the target in the reasons.
inline void expectExpressionsConvertedToTheirOutputType(Plm::EmitterExportValidityChecker& checker,
                                                        const std::string& target)
{
    using Inputs = std::vector<std::pair<const char*, Plm::EnumConnectorType>>;
    constexpr auto F = Plm::EnumConnectorType::Float;
    constexpr auto V2 = Plm::EnumConnectorType::Vec2;
    constexpr auto V3 = Plm::EnumConnectorType::Vec3;
    constexpr auto Q = Plm::EnumConnectorType::Quat;
    struct Case {
        const char* text;
        Inputs inputs;
        bool accepted;
        std::string why;
    };
    const Case cases[] = {
        {"a + b", {{"a", F}, {"b", F}}, true, "the default formula"},
        {"dt", {}, true, "the time step"},
        {"dt * 2", {{"dt", V2}}, true, "an input named like the time step comes first"},
        {"a / u", {{"a", F}, {"u", V2}}, true, "a float divided by a vector"},
        {"zyx(p) * length(p) - 1", {{"p", V3}}, true, "a vector formula"},
        {"q", {{"q", Q}}, true, "a quaternion passed on"},
        {"q * q", {{"q", Q}}, false, "the runtime multiplies quaternions, " + target + " does not"},
        {"a % b", {{"a", F}, {"b", F}}, false, "the runtime's remainder has no " + target + " row"},
        {"+a", {{"a", F}}, false, target + " reads it, the block's own compile does not"},
        {"a +", {{"a", F}}, false, "neither reads it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(PlmTest::expressionBlock(c.text, c.inputs)->checkExport(checker), c.accepted);
    }
    // A block whose stored output type is not what its formula gives.
    const std::unique_ptr<Plm::BlockFuncExpression> block = PlmTest::expressionBlock("a * 2", {{"a", F}});
    block->outputTypeProp().setOverride(V3);
    EXPECT_FALSE(block->checkExport(checker));
}

} // namespace ScriptTest
