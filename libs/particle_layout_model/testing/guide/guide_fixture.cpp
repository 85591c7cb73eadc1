/*
 * Sets up an emitter with a guide and a probe part that the guide calls like one of its sections,
 * so that a test can see when and in what order calls arrive. The probe logs a read, write or
 * event first, then passes it on, and runs the test's hook last. Separate helpers add a user
 * parameter block and describe its init input as a place where a guide value can be bound.
 */
#include "particle_layout_model/testing/guide/guide_fixture.h"

#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/props/prop_changer.h"
#include "utils/hash/hashed_string.h"

#include <algorithm>

namespace PlmTest {

using namespace Plm;

ProbePart::ProbePart(EmitterGuide& guide)
    : Eg::Base(guide)
{
}

int ProbePart::count(const std::string& entry) const
{
    return static_cast<int>(std::count(log.begin(), log.end(), entry));
}

void ProbePart::readFromEmitter()
{
    log.push_back("read");
    for (const auto& value : values) {
        value->readFromEmitter();
    }
    // The hook runs after the values have read, so it sees their new state; the write hook below
    // follows the same order.
    if (onRead) {
        onRead();
    }
}

void ProbePart::writeToEmitter()
{
    log.push_back("write");
    for (const auto& value : values) {
        value->writeToEmitter();
    }
    if (onWrite) {
        onWrite();
    }
}

void ProbePart::removeBlocks()
{
    for (const auto& value : values) {
        value->removeBlocks();
    }
}

void ProbePart::save(Sl::Saver& /*saver*/) const {}

void ProbePart::syncReflection(const Eg::Base& /*source*/) {}

// Logged before the base class handles the event, so the entry stands ahead of anything that
// handling adds to the log.
void ProbePart::onEvent(const Eg::Event& event)
{
    log.push_back("event");
    Eg::Base::onEvent(event);
    if (onEventHook) {
        onEventHook(event);
    }
}

void ProbePart::collectValues(std::vector<Eg::Value*>& out) const
{
    for (const auto& value : values) {
        out.push_back(value.get());
    }
}

void ProbePart::forEachPart(const PartVisitor& visit) const
{
    for (const auto& value : values) {
        visit(*value);
    }
}

GuideFixture::GuideFixture()
    : emitterPtr(std::make_unique<Emitter>("E"))
{
    guidePtr = std::make_shared<EmitterGuide>(*emitterPtr);
    emitterPtr->setGuide(guidePtr);
    probe = std::make_unique<ProbePart>(*guidePtr);
    // The guide gets a bare pointer; the fixture keeps the ownership.
    guidePtr->setTestPart(probe.get());
}

GuideFixture::~GuideFixture()
{
    // Members are destroyed in reverse order, the probe before the guide, so the guide has to let
    // go of the probe while both still exist.
    guidePtr->setTestPart(nullptr);
}

std::vector<const Block*> GuideFixture::blocksNamed(const std::string& factoryName) const
{
    std::vector<const Block*> found;
    for (const Block& block : emitterPtr->allBlocks()) {
        if (block.factoryName().text() == factoryName) {
            found.push_back(&block);
        }
    }
    return found;
}

size_t GuideFixture::countBlocks(const std::string& factoryName) const
{
    return blocksNamed(factoryName).size();
}

Block& addConsumer(Emitter& emitter, uint8_t n)
{
    std::unique_ptr<Block> block;
    if (n == 2) {
        block = BlockParamUserTyped<glm::vec2>::create();
    } else if (n == 3) {
        block = BlockParamUserTyped<glm::vec3>::create();
    } else {
        // Any n other than 2 or 3 gives a float block; consumerBinding chooses its type in the
        // same way.
        block = BlockParamUserTyped<float>::create();
    }
    // Taken before the move, which empties the pointer but leaves the block where it is.
    Block& added = *block;
    emitter.addBlock(std::move(block));
    return added;
}

namespace {

template <typename T>
std::unique_ptr<PropChangerBase> initChanger(Emitter& emitter, const boost::uuids::uuid& id)
{
    auto* block = dynamic_cast<BlockParamUserTyped<T>*>(emitter.findBlock(id));
    // Null both for a block that is gone and for one of another value type, as when n differs from
    // the one given to addConsumer.
    if (!block) {
        return nullptr;
    }
    return makePropChanger(block->initProp(), *block, &BlockParamUserTyped<T>::setInit);
}

} // namespace

Eg::ValueBinding consumerBinding(Emitter& emitter, const boost::uuids::uuid& consumerId, uint8_t n)
{
    Eg::ValueBinding binding;
    binding.consumerId = [consumerId] { return consumerId; };
    binding.inputKey = BlockParamUser::InitKey;
    // Looks the block up by id at each call instead of keeping a pointer, so a removed consumer
    // gives null. The emitter is held by reference and must outlive the binding.
    binding.consumerProp = [&emitter, consumerId, n]() -> std::unique_ptr<PropChangerBase> {
        if (n == 2) {
            return initChanger<glm::vec2>(emitter, consumerId);
        }
        if (n == 3) {
            return initChanger<glm::vec3>(emitter, consumerId);
        }
        return initChanger<float>(emitter, consumerId);
    };
    return binding;
}

} // namespace PlmTest
