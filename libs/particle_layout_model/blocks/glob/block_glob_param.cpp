#include "particle_layout_model/blocks/glob/block_glob_param.h"

#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/export/emitter_export_writer_base.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/props/connector_type_of.h"
#include "particle_layout_model/props/prop_list.h"
#include "particle_layout_model/reflection/reflection_sources.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "utils/hash/hashed_string.h"

namespace Plm {

namespace {

template <typename T>
T zeroOf()
{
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

BlockGlobParam::BlockGlobParam(LoadTag tag)
    : BlockGlob(tag)
{
}

uint32_t BlockGlobParam::idWord() const
{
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
BlockGlobParamTyped<T>::BlockGlobParamTyped()
{
    propList().initialise(*this);
    updateConnectors();
}

template <typename T>
BlockGlobParamTyped<T>::BlockGlobParamTyped(LoadTag tag)
    : BlockGlobParam(tag)
{
}

template <typename T>
BlockGlobParamTyped<T>::BlockGlobParamTyped(const BlockGlobParamTyped& other)
    : BlockGlobParam()
{
    propList().copy(*this, other);
}

template <typename T>
std::unique_ptr<BlockGlobParamTyped<T>> BlockGlobParamTyped<T>::create()
{
    return std::make_unique<BlockGlobParamTyped>();
}

template <typename T>
const utils::HashedString& BlockGlobParamTyped<T>::staticFactoryName()
{
    static const utils::HashedString name([] {
        switch (connectorTypeOf<T>()) {
        case EnumConnectorType::Float:
            return "glob_param_float";
        case EnumConnectorType::Vec2:
            return "glob_param_vec2";
        case EnumConnectorType::Vec3:
            return "glob_param_vec3";
        case EnumConnectorType::Quat:
            break;
        }
        return "glob_param_quat";
    }());
    return name;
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
    touch(false);
    markEmitterModified();
}

template <typename T>
void BlockGlobParamTyped<T>::updateConnectors()
{
    setConnectors({outputConnector(valueType(), OutputKey)});
}

template <typename T>
bool BlockGlobParamTyped<T>::checkExport(EmitterExportValidityChecker& checker) const
{
    if constexpr (std::is_same_v<T, float>) {
        return checker.checkGlobParamFloat(*this);
    } else if constexpr (std::is_same_v<T, glm::vec2>) {
        return checker.checkGlobParamVec2(*this);
    } else if constexpr (std::is_same_v<T, glm::vec3>) {
        return checker.checkGlobParamVec3(*this);
    } else {
        return checker.checkGlobParamQuat(*this);
    }
}

template <typename T>
void BlockGlobParamTyped<T>::writeExport(EmitterExportWriterBase& writer, unsigned int key) const
{
    writer.writeBlock(*this, key);
}

template <typename T>
void BlockGlobParamTyped<T>::syncReflection(const ReflectionSources& sources)
{
    mergeReflectedProps(*this, sources, propList());
    markEmitterModified();
}

template <typename T>
std::unique_ptr<Block> BlockGlobParamTyped<T>::clone() const
{
    return std::make_unique<BlockGlobParamTyped>(*this);
}

template <typename T>
void BlockGlobParamTyped<T>::saveBody(Sl::Saver& saver) const
{
    saveIdSection(saver);
    Sl::SaverGroup group(staticFactoryName().text().c_str(), saver, 0);
    propList().save(*this, saver);
}

template <typename T>
void BlockGlobParamTyped<T>::loadBody(Sl::Loader& loader)
{
    loadIdSection(loader);
    Sl::LoaderGroup group(loader, 0);
    propList().load(*this, loader);
}

template class BlockGlobParamTyped<float>;
template class BlockGlobParamTyped<glm::vec2>;
template class BlockGlobParamTyped<glm::vec3>;
template class BlockGlobParamTyped<glm::quat>;

} // namespace Plm
