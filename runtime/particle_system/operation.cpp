/*
 * Supplies the neutral defaults of an operation and keeps its record offsets and outputs. Hooks do
 * nothing and questions answer false, so a subclass overrides a hook together with the question
 * that announces it. Outputs fill a table whose size is fixed at construction.
 */
#include "particle_system/operation.h"

#include "particle_system/block_allocator.h"
#include "particle_system/terminator.h"

#include <stdexcept>

namespace Ps {

Operation::Operation(uint32_t emitterDataSize, uint32_t particleDataSize, uint32_t outputCount,
    BlockAllocator& allocator)
    : emitterDataSize_(emitterDataSize)
    , particleDataSize_(particleDataSize)
    , declaredOutputs_(outputCount)
    , outputs_(allocator.allocateTable<Connection*>(outputCount))
{
}

void Operation::initEmitterData(EmitterInst&) {}
void Operation::initParticleData(EmitterInst&) {}
void Operation::evaluate(EmitterInst&, float) {}
void Operation::finalize(EmitterInst&) {}
void Operation::validate(const Emitter&) const {}
bool Operation::initsParticles() const
{
    return false;
}

bool Operation::finalizesParticles() const
{
    return false;
}

bool Operation::needsParticle() const
{
    return false;
}

bool Operation::worksInPlace() const
{
    return false;
}

bool Operation::evaluatesBatches() const
{
    return false;
}

void Operation::evaluateBatch(EmitterInst&, float, const ParticleBatch&) {}

Operation::CopiedInput Operation::copiedInput(EmitterInst&) const
{
    return {};
}

void Terminator::terminateBatch(EmitterInst&, float, const ParticleBatch&, uint64_t*) {}

void Operation::setEmitterDataOffset(uint32_t offset)
{
    // Offset 0 can be a real position, so a separate flag tells a placed record from none.
    hasEmitterData_ = true;
    emitterDataOffset_ = offset;
}

void Operation::setParticleDataOffset(uint32_t offset)
{
    hasParticleData_ = true;
    particleDataOffset_ = offset;
}

void Operation::addOutput(Connection* connection)
{
    // The table has room for the declared count only: with 2 declared, the third call throws
    // instead of writing past the end.
    if (outputCount_ >= declaredOutputs_) {
        throw std::logic_error("Operation::addOutput: more outputs than declared");
    }
    outputs_[outputCount_++] = connection;
}

uint32_t Operation::outputsSize(uint32_t n)
{
    // Has to agree with the constructor's table allocation, or measured and used block sizes
    // differ.
    return tableSize(n, sizeof(Connection*));
}

} // namespace Ps
