#include "particle_layout_model/blocks/func/block_func_lerp.h"

#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/export/emitter_export_writer_base.h"
#include "particle_layout_model/props/connector_type_of.h"
#include "particle_layout_model/props/prop_list.h"
#include "particle_layout_model/reflection/reflection_sources.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "utils/hash/hashed_string.h"

namespace Plm {

template <typename T>
const auto& BlockFuncLerp<T>::propList()
{
    using B = BlockFuncLerp;
    static const PropList list(propField("from", &B::from_, T(0.0f), ExternalMode::External),
                               propField("to", &B::to_, T(0.0f), ExternalMode::External),
                               propField("interp", &B::interp_, 0.0f, ExternalMode::External));
    return list;
}

template <typename T>
BlockFuncLerp<T>::BlockFuncLerp()
{
    propList().initialise(*this);
    updateConnectors();
}

template <typename T>
BlockFuncLerp<T>::BlockFuncLerp(LoadTag tag)
    : BlockFunc(tag)
{
}

template <typename T>
BlockFuncLerp<T>::BlockFuncLerp(const BlockFuncLerp& other)
    : BlockFunc(other)
{
    propList().copy(*this, other);
}

template <typename T>
std::unique_ptr<BlockFuncLerp<T>> BlockFuncLerp<T>::create()
{
    return std::make_unique<BlockFuncLerp>();
}

template <typename T>
const utils::HashedString& BlockFuncLerp<T>::staticFactoryName()
{
    static const utils::HashedString name([] {
        if constexpr (std::is_same_v<T, float>) {
            return "func_lerp_float";
        } else if constexpr (std::is_same_v<T, glm::vec2>) {
            return "func_lerp_vec2";
        } else {
            return "func_lerp_vec3";
        }
    }());
    return name;
}

template <typename T>
void BlockFuncLerp<T>::updateConnectors()
{
    constexpr EnumConnectorType type = connectorTypeOf<T>();
    std::vector<Connector> connectors{outputConnector(type, OutputKey)};
    if (from_.isExternal()) {
        connectors.push_back(inputConnector(type, FromKey));
    }
    if (to_.isExternal()) {
        connectors.push_back(inputConnector(type, ToKey));
    }
    if (interp_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, InterpKey));
    }
    setConnectors(std::move(connectors));
}

template <typename T>
bool BlockFuncLerp<T>::checkExport(EmitterExportValidityChecker& checker) const
{
    if constexpr (std::is_same_v<T, float>) {
        return checker.checkFuncLerpFloat(*this);
    } else if constexpr (std::is_same_v<T, glm::vec2>) {
        return checker.checkFuncLerpVec2(*this);
    } else {
        return checker.checkFuncLerpVec3(*this);
    }
}

template <typename T>
void BlockFuncLerp<T>::writeExport(EmitterExportWriterBase& writer, unsigned int key) const
{
    writer.writeBlock(*this, key);
}

template <typename T>
void BlockFuncLerp<T>::syncReflection(const ReflectionSources& sources)
{
    BlockFunc::syncReflection(sources);
    mergeReflectedProps(*this, sources, propList());
}

template <typename T>
std::unique_ptr<Block> BlockFuncLerp<T>::clone() const
{
    return std::make_unique<BlockFuncLerp>(*this);
}

template <typename T>
void BlockFuncLerp<T>::saveBody(Sl::Saver& saver) const
{
    BlockFunc::saveBody(saver);
    Sl::SaverGroup group(staticFactoryName().text().c_str(), saver, 0);
    propList().save(*this, saver);
}

template <typename T>
void BlockFuncLerp<T>::loadBody(Sl::Loader& loader)
{
    BlockFunc::loadBody(loader);
    Sl::LoaderGroup group(loader, 0);
    propList().load(*this, loader);
}

template class BlockFuncLerp<float>;
template class BlockFuncLerp<glm::vec2>;
template class BlockFuncLerp<glm::vec3>;

} // namespace Plm
