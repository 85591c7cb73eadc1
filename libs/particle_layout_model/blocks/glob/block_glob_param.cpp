/*
 * Implements the emitter's global parameters: the shared base holds a random id, and the typed
 * kinds add a name and a default value. Other blocks find a parameter by the first four bytes of
 * its id, so the id is saved in a section of its own ahead of the typed body. Renaming or merging
 * reflected values also reports the change to the owning emitter.
 */
#include "particle_layout_model/blocks/glob/block_glob_param.h"

#include "particle_layout_model/blocks/block_kind_impl.h"

#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/props/connector_type_of.h"
#include "particle_layout_model/props/prop_list.h"
#include "particle_layout_model/reflection/reflection_sources.h"

#include "serializer/loader.h"
#include "serializer/saver.h"

namespace Plm {

namespace {

template <typename T>
T zeroOf()
{
    // The glm constructor takes w first, so this is the identity rotation; an all-zero quaternion
    // would not be a rotation.
    if constexpr (std::is_same_v<T, glm::quat>) {
        return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    } else {
        return T(0.0f);
    }
}

} // namespace

BlockGlobParam::BlockGlobParam()
{
    globParamId_.initialise(randomUuid(), ExternalMode::Internal);
}

// Draws no id here: loadIdSection reads the stored one, which keeps references from other emitters
// valid.
BlockGlobParam::BlockGlobParam(LoadTag tag)
    : BlockGlob(tag)
{
}

uint32_t BlockGlobParam::idWord() const
{
    // Id bytes 01 02 03 04 give 0x04030201. Each byte is widened to unsigned before the shift, so
    // a high top byte cannot reach a sign bit.
    const boost::uuids::uuid& id = globParamId();
    return static_cast<uint32_t>(id.data[0]) | (static_cast<uint32_t>(id.data[1]) << 8)
           | (static_cast<uint32_t>(id.data[2]) << 16) | (static_cast<uint32_t>(id.data[3]) << 24);
}

void BlockGlobParam::saveIdSection(Sl::Saver& saver) const
{
    Sl::SaverGroup group("glob_glob_param", saver, 0);
    globParamId_.save("glob_param_id", saver);
}

void BlockGlobParam::loadIdSection(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, 0);
    globParamId_.load(loader);
}

void BlockGlobParam::markEmitterModified() const
{
    // A block outside an emitter has nobody to tell.
    if (Emitter* owning = emitter()) {
        owning->markGlobalParamsChanged();
    }
}

template <typename T>
const auto& BlockGlobParamTyped<T>::propList()
{
    static const PropList list(propField("name", &BlockGlobParamTyped::name_, std::string()),
                               propField("value", &BlockGlobParamTyped::value_, zeroOf<T>()));
    return list;
}

template <typename T>
EnumConnectorType BlockGlobParamTyped<T>::valueType() const
{
    return connectorTypeOf<T>();
}

template <typename T>
void BlockGlobParamTyped<T>::setName(const boost::optional<std::string>& name)
{
    name_.setOverride(name);
    this->touch(false);
    this->markEmitterModified();
}

template <typename T>
void BlockGlobParamTyped<T>::updateConnectors()
{
    this->setConnectors({outputConnector(valueType(), this->OutputKey)});
}

template <typename T>
void BlockGlobParamTyped<T>::syncReflection(const ReflectionSources& sources)
{
    mergeReflectedProps(*this, sources, propList());
    this->markEmitterModified();
}

template <typename T>
void BlockGlobParamTyped<T>::saveBody(Sl::Saver& saver) const
{
    // The id section comes before the kind's group, and loadBody reads them in the same order;
    // change both together.
    this->saveIdSection(saver);
    Sl::SaverGroup group(KindName, saver, 0);
    propList().save(*this, saver);
}

template <typename T>
void BlockGlobParamTyped<T>::loadBody(Sl::Loader& loader)
{
    this->loadIdSection(loader);
    Sl::LoaderGroup group(loader, 0);
    propList().load(*this, loader);
}

// The member templates are defined in this source file, so each supported value type must be
// instantiated here; a new type also needs its extern declaration and KindName case in the header.
template class BlockKind<BlockGlobParamTyped<float>, BlockGlobParam>;
template class BlockKind<BlockGlobParamTyped<glm::vec2>, BlockGlobParam>;
template class BlockKind<BlockGlobParamTyped<glm::vec3>, BlockGlobParam>;
template class BlockKind<BlockGlobParamTyped<glm::quat>, BlockGlobParam>;
template class BlockGlobParamTyped<float>;
template class BlockGlobParamTyped<glm::vec2>;
template class BlockGlobParamTyped<glm::vec3>;
template class BlockGlobParamTyped<glm::quat>;

} // namespace Plm
