/*
 * Holds an emitter's identity, properties and owner link, and spreads its changes. A change made
 * here renews the revisions first and then runs through notify, which can refresh the guide and
 * tells the owner; for an emitter in an effect the owner passes this on to the System. Block
 * changes enter through onBlockChanged and renew the deep revision alone. The effective sorting
 * and material are worked out on request from the effect's setting, so nothing has to be updated
 * when that setting changes.
 */
#include "particle_layout_model/emitter/emitter.h"

#include "particle_layout_model/emitter/emitter_owner.h"
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/props/prop_list.h"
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

// One shared list ties each property to its name and default, and both constructors below run over
// it, so a property added here is initialised and copied too. The return type is deduced, so the
// definition has to stay above its callers.
const auto& Emitter::propList()
{
    using E = Emitter;
    // The emitter-level sorting switch of older files is not stored.
    static const PropList list(propField("globals_layout_disp", &E::globalsLayoutDispProp_, DefaultGlobalsLayoutDisp),
                               propField("params_layout_disp", &E::paramsLayoutDispProp_, DefaultParamsLayoutDisp),
                               propField("constructs_layout_disp", &E::constructsLayoutDispProp_,
                                         DefaultConstructsLayoutDisp),
                               propField("standalone", &E::standaloneProp_, true),
                               propField("max_num_particles", &E::maxNumParticlesProp_, DefaultMaxNumParticles),
                               propField("sorting", &E::sortingProp_, ParticlesSorting::None),
                               propField("material", &E::materialProp_, Ps::EnumMaterial::Normal),
                               propField("propagate_blending_to_attached", &E::propagateBlendingProp_, true),
                               propField("max_age_sorting", &E::maxAgeSortingProp_, DefaultMaxAgeSorting));
    return list;
}

Emitter::Emitter(const std::string& name)
    : id_(randomUuid())
    , systemId_(randomUuid())
    , revision_(randomUuid())
    , deepRevision_(randomUuid())
    , name_(name)
    , userParamIndices_(std::make_unique<UserParamIndices>())
{
    propList().initialise(*this);
    // Not part of propList, so it needs its own line here and in the copy constructor.
    sortingOverrideProp_.initialise(false, ExternalMode::Internal);
    createIdLists();
}

// The copy gets new ids and revisions and takes over the name and the properties. No blocks are
// copied here; until the pending sync is cleared, onBlockChanged ignores block changes.
Emitter::Emitter(const Emitter& source)
    : id_(randomUuid())
    , systemId_(randomUuid())
    , revision_(randomUuid())
    , deepRevision_(randomUuid())
    , reflSyncPending_(true)
    , name_(source.name_)
    , userParamIndices_(std::make_unique<UserParamIndices>())
{
    propList().copy(*this, source);
    sortingOverrideProp_.copyFrom(source.sortingOverrideProp_);
    createIdLists();
    if (source.guide_) {
        // Filled from the source's guide by the first reflection sync.
        guide_ = std::make_shared<EmitterGuide>(*this, Eg::SyncTag{});
    }
}

// For loading: ids, name and property values are not set here and have to come from load.
Emitter::Emitter()
    : userParamIndices_(std::make_unique<UserParamIndices>())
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

// This setter and the ones like it, down to setPropagateBlending, neither renew revisions nor
// notify here; that is left to edit().
void Emitter::setStandalone(const boost::optional<bool>& value)
{
    standaloneProp_.edit(value);
}

void Emitter::setMaxNumParticles(const boost::optional<uint32_t>& value)
{
    maxNumParticlesProp_.edit(value);
}

void Emitter::setSortingOverride(const boost::optional<bool>& value)
{
    sortingOverrideProp_.edit(value);
}

void Emitter::setSorting(const boost::optional<ParticlesSorting>& value)
{
    sortingProp_.edit(value);
}

void Emitter::setMaterial(const boost::optional<Ps::EnumMaterial>& value)
{
    materialProp_.edit(value);
}

void Emitter::setMaxAgeSorting(const boost::optional<float>& value)
{
    maxAgeSortingProp_.edit(value);
}

void Emitter::setPropagateBlending(const boost::optional<bool>& value)
{
    propagateBlendingProp_.edit(value);
}

// A layout shift is part of the emitter's data, so the revisions change, but it needs no guide
// refresh and the owner is told with flag 0.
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

// Renews no revision and tells nobody. System::makeSystemIdsUnique relies on its caller to touch
// the effect afterwards.
void Emitter::renewSystemId()
{
    systemId_ = randomUuid();
}

// Does not compare with the old state: setting the same value again also renews the revisions and
// notifies.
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
    // revision_ stays as it is, because the emitter's own fields have not changed.
    deepRevision_ = randomUuid();
    // A running reflection sync refreshes the guide once at its end.
    notify(!syncingReflection_, deep);
}

System* Emitter::system() const
{
    SystemResource* holder = systemResource();
    return holder ? holder->system() : nullptr;
}

// The effect decides unless it is set to PerEmitter. An emitter with OlderFirst gets DepthCorrect
// in a DepthCorrect effect, keeps OlderFirst under PerEmitter, and gets None otherwise. Without an
// effect its own value counts.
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

// Here the default case falls back to the emitter's own material, unlike effectiveSorting, where
// it yields None.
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

// The deep revision changes along with the plain one, so comparing it alone reveals own changes
// and block changes alike.
void Emitter::renewRevisions()
{
    revision_ = randomUuid();
    deepRevision_ = randomUuid();
}

// The guide is refreshed before the owner hears of the change. An emitter without an owner keeps
// its new revisions and the report ends here.
void Emitter::notify(bool refreshGuide, bool deep)
{
    if (refreshGuide && guide_) {
        guide_->onEmitterChanged();
    }
    if (owner_) {
        owner_->notifyChanged(deep ? 1 : 0);
    }
}

} // namespace Plm
