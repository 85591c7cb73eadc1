#pragma once

#include "exporters/gpu33/testing/gpu33_effects.h"

#include "particle_layout_model/blocks/param/block_param_user.h"

#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

namespace Gpu33Test {

// One emitter that the GPU33 target takes; write() compiles the effect and lays the writers out.
struct WriterFixture : testing::Test {
    Plm::GPU33::EmitterExportWriter& write()
    {
        compiled = std::make_unique<CompiledEffect>(builder.effect());
        std::string problems;
        for (const auto& failed : compiled->compiler->failedEmitterCompilers()) {
            if (failed->messages().empty()) {
                problems += "an emitter with invalid blocks or unconnected inputs\n";
            }
            for (const std::string& message : failed->messages()) {
                problems += message + "\n";
            }
        }
        EXPECT_TRUE(problems.empty()) << problems;
        return compiled->writer(0);
    }

    // The text of one section in which `body` runs.
    static std::string section(Plm::GPU33::EmitterExportWriter& writer, Plm::GPU33::Section kind,
                               const std::function<void(std::ostream&)>& body)
    {
        std::ostringstream out;
        writer.beginSection(kind, out);
        body(out);
        writer.endSection();
        return out.str();
    }

    // The text of one section in which the blocks are written in order.
    static std::string section(Plm::GPU33::EmitterExportWriter& writer, Plm::GPU33::Section kind,
                               std::initializer_list<const Plm::Block*> blocks)
    {
        return section(writer, kind, [&](std::ostream&) {
            for (const Plm::Block* block : blocks) {
                block->writeExport(writer, 0);
            }
        });
    }

    // A user parameter of the emitter whose "init" is fed by a link; it makes the source a part
    // of the chains.
    template <typename T>
    static Plm::BlockParamUserTyped<T>& reader(Plm::Emitter& target, const Plm::Block& source, int32_t sourceKey = 0,
                                               const std::string& name = "r")
    {
        auto param = Plm::BlockParamUserTyped<T>::create();
        param->setName(name);
        auto& result = add(target, std::move(param));
        target.connectBlocks(source, sourceKey, result, Plm::BlockParamUser::InitKey);
        return result;
    }

    // A reader in this fixture's emitter.
    template <typename T>
    Plm::BlockParamUserTyped<T>& consumer(const Plm::Block& source, int32_t sourceKey, const std::string& name = "c")
    {
        return reader<T>(emitter, source, sourceKey, name);
    }

    // A user parameter with its own initial value.
    template <typename T>
    Plm::BlockParamUserTyped<T>& userParam(const std::string& name, const T& init)
    {
        auto param = Plm::BlockParamUserTyped<T>::create();
        param->setName(name);
        param->initProp().setExternal(false);
        param->setInit(init);
        return add(emitter, std::move(param));
    }

    PlmTest::EffectBuilder builder;
    Plm::Emitter& emitter = addEmitter(builder);
    std::unique_ptr<CompiledEffect> compiled;
};

} // namespace Gpu33Test
