#include "particle_layout_model/blocks/func/block_func_direction.h"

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
const auto& BlockFuncDirection<T>::propList()
{
    using B = BlockFuncDirection;
    static const PropList list(propField("from", &B::from_, T(0.0f), ExternalMode::External),
                               propField("to", &B::to_, T(0.0f), ExternalMode::External),
                               propField("length", &B::length_, 1.0f));
    return list;
}

template <typename T>
BlockFuncDirection<T>::BlockFuncDirection()
{
    propList().initialise(*this);
    updateConnectors();
}

template <typename T>
BlockFuncDirection<T>::BlockFuncDirection(LoadTag tag)
    : BlockFunc(tag)
{
}

template <typename T>
BlockFuncDirection<T>::BlockFuncDirection(const BlockFuncDirection& other)
    : BlockFunc(other)
{
    propList().copy(*this, other);
}

template <typename T>
std::unique_ptr<BlockFuncDirection<T>> BlockFuncDirection<T>::create()
{
    return std::make_unique<BlockFuncDirection>();
}

template <typename T>
const utils::HashedString& BlockFuncDirection<T>::staticFactoryName()
{
    static const utils::HashedString name([] {
        if constexpr (std::is_same_v<T, glm::vec2>) {
            return "func_direction_vec2";
        } else {
            return "func_direction_vec3";
        }
    }());
    return name;
}

template <typename T>
void BlockFuncDirection<T>::updateConnectors()
{
    constexpr EnumConnectorType type = connectorTypeOf<T>();
    std::vector<Connector> connectors{outputConnector(type, OutputKey)};
    if (from_.isExternal()) {
        connectors.push_back(inputConnector(type, FromKey));
    }
    if (to_.isExternal()) {
        connectors.push_back(inputConnector(type, ToKey));
    }
    if (length_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, LengthKey));
    }
    setConnectors(std::move(connectors));
}

template <typename T>
bool BlockFuncDirection<T>::checkExport(EmitterExportValidityChecker& checker) const
{
    if constexpr (std::is_same_v<T, glm::vec2>) {
        return checker.checkFuncDirectionVec2(*this);
    } else {
        return checker.checkFuncDirectionVec3(*this);
    }
}

template <typename T>
void BlockFuncDirection<T>::writeExport(EmitterExportWriterBase& writer, unsigned int key) const
{
    writer.writeBlock(*this, key);
}

template <typename T>
void BlockFuncDirection<T>::syncReflection(const ReflectionSources& sources)
{
    BlockFunc::syncReflection(sources);
    mergeReflectedProps(*this, sources, propList());
}

template <typename T>
std::unique_ptr<Block> BlockFuncDirection<T>::clone() const
{
    return std::make_unique<BlockFuncDirection>(*this);
}

template <typename T>
void BlockFuncDirection<T>::saveBody(Sl::Saver& saver) const
{
    BlockFunc::saveBody(saver);
    Sl::SaverGroup group(staticFactoryName().text().c_str(), saver, 0);
    propList().save(*this, saver);
}

template <typename T>
void BlockFuncDirection<T>::loadBody(Sl::Loader& loader)
{
    BlockFunc::loadBody(loader);
    Sl::LoaderGroup group(loader, 0);
    propList().load(*this, loader);
}

template class BlockFuncDirection<glm::vec2>;
template class BlockFuncDirection<glm::vec3>;

} // namespace Plm
