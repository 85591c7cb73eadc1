#include "particle_layout_model/emitter/emitter.h"

#include "particle_layout_model/emitter/emitter_owner.h"
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource.h"

namespace Plm {

namespace {

constexpr glm::vec2 DefaultGlobalsLayoutDisp{200.0f, 0.0f};
constexpr glm::vec2 DefaultParamsLayoutDisp{0.0f, 200.0f};
constexpr glm::vec2 DefaultConstructsLayoutDisp{200.0f, 500.0f};
constexpr uint32_t DefaultMaxNumParticles = 100;
constexpr float DefaultMaxAgeSorting = 10.0f;

} // namespace

Emitter::Emitter(const std::string& name)
    : id_(randomUuid())
    , systemId_(randomUuid())
    , revision_(randomUuid())
    , deepRevision_(randomUuid())
    , name_(name)
    , userParamIndices_(std::make_unique<UserParamIndices>())
    , globalsLayoutDispProp_(*this, DefaultGlobalsLayoutDisp)
    , paramsLayoutDispProp_(*this, DefaultParamsLayoutDisp)
    , constructsLayoutDispProp_(*this, DefaultConstructsLayoutDisp)
    , standaloneProp_(*this, true)
    , maxNumParticlesProp_(*this, DefaultMaxNumParticles)
    , sortingOverrideProp_(*this, false)
    , sortingProp_(*this, ParticlesSorting::None)
    , materialProp_(*this, Ps::EnumMaterial::Normal)
    , maxAgeSortingProp_(*this, DefaultMaxAgeSorting)
    , propagateBlendingProp_(*this, true)
{
    createIdLists();
}

Emitter::Emitter(const Emitter& source)
    : id_(randomUuid())
    , systemId_(randomUuid())
    , revision_(randomUuid())
    , deepRevision_(randomUuid())
    , reflSyncPending_(true)
    , name_(source.name_)
    , userParamIndices_(std::make_unique<UserParamIndices>())
    , globalsLayoutDispProp_(*this, source.globalsLayoutDispProp_)
    , paramsLayoutDispProp_(*this, source.paramsLayoutDispProp_)
    , constructsLayoutDispProp_(*this, source.constructsLayoutDispProp_)
    , standaloneProp_(*this, source.standaloneProp_)
    , maxNumParticlesProp_(*this, source.maxNumParticlesProp_)
    , sortingOverrideProp_(*this, source.sortingOverrideProp_)
    , sortingProp_(*this, source.sortingProp_)
    , materialProp_(*this, source.materialProp_)
    , maxAgeSortingProp_(*this, source.maxAgeSortingProp_)
    , propagateBlendingProp_(*this, source.propagateBlendingProp_)
{
    createIdLists();
}

Emitter::Emitter()
    : userParamIndices_(std::make_unique<UserParamIndices>())
    , globalsLayoutDispProp_(*this, ExternalMode::Internal)
    , paramsLayoutDispProp_(*this, ExternalMode::Internal)
    , constructsLayoutDispProp_(*this, ExternalMode::Internal)
    , standaloneProp_(*this, ExternalMode::Internal)
    , maxNumParticlesProp_(*this, ExternalMode::Internal)
    , sortingOverrideProp_(*this, ExternalMode::Internal)
    , sortingProp_(*this, ExternalMode::Internal)
    , materialProp_(*this, ExternalMode::Internal)
    , maxAgeSortingProp_(*this, ExternalMode::Internal)
    , propagateBlendingProp_(*this, ExternalMode::Internal)
{
    createIdLists();
}

Emitter::~Emitter()
{
    // Blocks go first, in id order, while the lists still name them.
    for (auto& entry : blocks_) {
        entry.second.reset();
    }
}

void Emitter::setStandalone(const boost::optional<bool>& value)
{
    standaloneProp_.setOverride(value);
    touch(true);
}

void Emitter::setMaxNumParticles(const boost::optional<uint32_t>& value)
{
    maxNumParticlesProp_.setOverride(value);
    touch(true);
}

void Emitter::setSortingOverride(const boost::optional<bool>& value)
{
    sortingOverrideProp_.setOverride(value);
    touch(true);
}

void Emitter::setSorting(const boost::optional<ParticlesSorting>& value)
{
    sortingProp_.setOverride(value);
    touch(true);
}

void Emitter::setMaterial(const boost::optional<Ps::EnumMaterial>& value)
{
    materialProp_.setOverride(value);
    touch(true);
}

void Emitter::setMaxAgeSorting(const boost::optional<float>& value)
{
    maxAgeSortingProp_.setOverride(value);
    touch(true);
}

void Emitter::setPropagateBlending(const boost::optional<bool>& value)
{
    propagateBlendingProp_.setOverride(value);
    touch(true);
}

void Emitter::setGlobalsLayoutDisp(const glm::vec2& value)
{
    globalsLayoutDispProp_.setOverride(value);
    renewRevisions();
    notify(false, false);
}

void Emitter::setParamsLayoutDisp(const glm::vec2& value)
{
    paramsLayoutDispProp_.setOverride(value);
    renewRevisions();
    notify(false, false);
}

void Emitter::setConstructsLayoutDisp(const glm::vec2& value)
{
    constructsLayoutDispProp_.setOverride(value);
    renewRevisions();
    notify(false, false);
}

void Emitter::setName(const std::string& name)
{
    name_ = name;
    renewRevisions();
    notify(false, false);
}

void Emitter::renewSystemId()
{
    systemId_ = randomUuid();
}

void Emitter::setEnabled(bool enabled)
{
    enabled_ = enabled;
    renewRevisions();
    notify(true, true);
}

void Emitter::touch(bool deep)
{
    renewRevisions();
    notify(deep, deep);
}

ProjectResource* Emitter::resource() const
{
    return owner_ ? owner_->resource() : nullptr;
}

SystemResource* Emitter::systemResource() const
{
    return owner_ ? owner_->systemResource() : nullptr;
}

void Emitter::onBlockChanged(bool deep)
{
    if (reflSyncPending_) {
        return;
    }
    deepRevision_ = randomUuid();
    notify(true, deep);
}

System* Emitter::system() const
{
    SystemResource* holder = systemResource();
    return holder ? holder->system() : nullptr;
}

ParticlesSorting Emitter::effectiveSorting() const
{
    const System* effect = system();
    if (!effect) {
        return sorting();
    }
    switch (effect->sorting()) {
    case SystemSorting::DepthCorrect:
        return ParticlesSorting::DepthCorrect;
    case SystemSorting::PerEmitter:
        return sorting();
    default:
        return ParticlesSorting::None;
    }
}

Ps::EnumMaterial Emitter::effectiveMaterial() const
{
    const System* effect = system();
    if (!effect) {
        return materialValue();
    }
    switch (effect->blending()) {
    case SystemBlending::Normal:
        return Ps::EnumMaterial::Normal;
    case SystemBlending::Add:
        return Ps::EnumMaterial::Add;
    case SystemBlending::Multiply:
        return Ps::EnumMaterial::Multiply;
    default:
        return materialValue();
    }
}

void Emitter::renewRevisions()
{
    revision_ = randomUuid();
    deepRevision_ = randomUuid();
}

void Emitter::notify([[maybe_unused]] bool refreshGuide, bool deep)
{
    // The emitter guide re-reads the blocks here (before the owner is told) once emitters have one.
    if (owner_) {
        owner_->notifyChanged(deep ? 1 : 0);
    }
}

} // namespace Plm
