#pragma once

// Effects for the GPU33 tests and the differential tests: emitters the target takes, a probe block
// that lets a test act inside the writer's layout pass, and one writer of a compiled effect.
#include "exporters/gpu33/compile/emitter_export_compiler.h"
#include "exporters/gpu33/compile/system_export_compiler.h"
#include "exporters/gpu33/writer/effect_source_builder.h"
#include "exporters/gpu33/writer/emitter_export_writer.h"

#include "particle_layout_model/blocks/block_param.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/export_chain_builder.h"
#include "particle_layout_model/testing/effect_builder.h"

#include "utils/hash/hashed_string.h"

#include <glm/ext/quaternion_float.hpp>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace Gpu33Test {

const glm::quat Identity(1.0f, 0.0f, 0.0f, 0.0f);
// A rotation of NaNs, which an update of an effect reads as none given.
const glm::quat NoRotation(std::nanf(""), std::nanf(""), std::nanf(""), std::nanf(""));

template <typename T>
T& add(Plm::Emitter& emitter, std::unique_ptr<T> block)
{
    T& result = *block;
    emitter.addBlock(std::move(block));
    return result;
}

template <typename T>
T& add(Plm::Emitter& emitter)
{
    return add(emitter, T::create());
}

// An emitter that the GPU33 target compiles: an approx-rate generator and a fixed positioner.
inline Plm::Emitter& addEmitter(PlmTest::EffectBuilder& builder, const std::string& name = "e")
{
    Plm::Emitter& emitter = builder.addEmitter(true, name);
    add(emitter, Plm::BlockGenApproxRate::create());
    add(emitter, PlmTest::EffectBuilder::fixedPositioner());
    return emitter;
}

// A parameter-emitter block of the parent that attaches the child to each of its particles.
inline Plm::BlockParamEmitter& attach(Plm::Emitter& parent, const Plm::Emitter& child, bool onTerminate = false)
{
    auto& block = add<Plm::BlockParamEmitter>(parent);
    block.setEmitterId(boost::make_optional(boost::make_optional(child.id())));
    block.setOnTerminate(onTerminate);
    return block;
}

// A parameter that, when a GPU33 writer writes it, hands the writer to its action; it takes part
// in the init, init burst and update chains.
class ProbeParam final : public Plm::BlockParam {
public:
    using Action = std::function<void(Plm::GPU33::EmitterExportWriter&)>;

    explicit ProbeParam(Action action)
        : action_(std::move(action))
    {
    }

    void updateConnectors() override { setConnectors({}); }
    void compileInit(Plm::ExportChainBuilder& init, Plm::ExportChainBuilder& initBurst) const override
    {
        init.addOperation(*this, 0);
        initBurst.addOperation(*this, 0);
    }
    void compileUpdate(Plm::ExportChainBuilder& update) const override { update.addOperation(*this, 0); }
    bool checkExport(Plm::EmitterExportValidityChecker&) const override { return true; }
    void writeExport(Plm::EmitterExportWriterBase& writer, unsigned int) const override
    {
        action_(dynamic_cast<Plm::GPU33::EmitterExportWriter&>(writer));
    }
    const utils::HashedString& factoryName() const override
    {
        static const utils::HashedString name("test_probe");
        return name;
    }
    void syncReflection(const Plm::ReflectionSources&) override {}
    std::unique_ptr<Plm::Block> clone() const override { return std::make_unique<ProbeParam>(action_); }
    void saveBody(Sl::Saver&) const override {}
    void loadBody(Sl::Loader&) override {}

private:
    Action action_;
};

// Acts in the emitter's layout pass only.
inline ProbeParam& addLayoutProbe(Plm::Emitter& emitter, std::function<void(Plm::GPU33::EmitterExportWriter&)> action)
{
    return add(emitter, std::make_unique<ProbeParam>([action](Plm::GPU33::EmitterExportWriter& writer) {
                   if (writer.section() == Plm::GPU33::Section::Layout) {
                       action(writer);
                   }
               }));
}

// The effect compiled for the GPU33 target and its builder, whose writers have laid themselves out.
struct CompiledEffect {
    explicit CompiledEffect(Plm::System& effect)
        : compiler(Plm::GPU33::SystemExportCompiler::create(effect))
        , builder(std::make_unique<Plm::GPU33::EffectSourceBuilder>(*compiler, false, false))
    {
    }

    Plm::GPU33::EmitterExportWriter& writer(uint32_t index = 0) const { return builder->writer(index); }

    std::shared_ptr<Plm::GPU33::SystemExportCompiler> compiler;
    std::unique_ptr<Plm::GPU33::EffectSourceBuilder> builder;
};

} // namespace Gpu33Test
