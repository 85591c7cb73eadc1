#pragma once

// An emitter with a guide, a part that stands in for a section, and consumer blocks for values.

#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/guide/core/base.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/values/value.h"
#include "particle_layout_model/guide/values/value_data.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace PlmTest {

// A part walked by the guide after its sections: logs the calls it receives ("read", "write",
// "event"), runs the optional hooks and drives the values it holds like a section would.
class ProbePart final : public Plm::Eg::Base {
public:
    explicit ProbePart(Plm::EmitterGuide& guide);

    std::vector<std::string> log;
    std::vector<std::unique_ptr<Plm::Eg::Value>> values;
    std::function<void()> onWrite;
    std::function<void()> onRead;
    std::function<void(const Plm::Eg::Event&)> onEventHook;

    int count(const std::string& entry) const;

    bool isValid() const override { return true; }
    void readFromEmitter() override;
    void writeToEmitter() override;
    void removeBlocks() override;
    boost::optional<Plm::ConnectorRef> outputConnector() const override { return boost::none; }
    void save(Sl::Saver& saver) const override;
    void syncReflection(const Plm::Eg::Base& source) override;
    void onEvent(const Plm::Eg::Event& event) override;
    void collectValues(std::vector<Plm::Eg::Value*>& out) const override;
    void forEachPart(const PartVisitor& visit) const override;
};

// An emitter that holds a guide for a new emitter and a probe part walked by it.
struct GuideFixture {
    GuideFixture();
    ~GuideFixture();

    Plm::Emitter& emitter() { return *emitterPtr; }
    Plm::EmitterGuide& guide() { return *guidePtr; }
    // Blocks of the emitter with the factory name.
    size_t countBlocks(const std::string& factoryName) const;
    std::vector<const Plm::Block*> blocksNamed(const std::string& factoryName) const;

    std::unique_ptr<Plm::Emitter> emitterPtr;
    std::shared_ptr<Plm::EmitterGuide> guidePtr;
    std::unique_ptr<ProbePart> probe;
};

// A "param_user_float", "_vec2" or "_vec3" block added to the emitter as the consumer of a value;
// the binding feeds its "init" (input key 0).
Plm::Block& addConsumer(Plm::Emitter& emitter, uint8_t n);
Plm::Eg::ValueBinding consumerBinding(Plm::Emitter& emitter, const boost::uuids::uuid& consumerId, uint8_t n);

} // namespace PlmTest
