#pragma once

#include "particle_layout_model/graph/block.h"

#include <boost/optional.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <string>

namespace Plm {

class BlockConstructQuads;
class BlockConstructStrip;

// Category of the blocks that build the particles' geometry; each exportable one is a root of
// the construction chain.
class BlockConstruct : public Block {
public:
    BlockConstruct* asConstruct() override { return this; }

    // The effective "exportable" property ("Generate geometry").
    virtual bool isExportable() const = 0;
    // A material that older files stored on the constructor; none for current data.
    virtual boost::optional<int32_t> legacyMaterial() const { return boost::none; }
    // A particle position that older files stored on the constructor; none for current data.
    virtual boost::optional<glm::vec3> legacyPosition() const { return boost::none; }
    // The effective "texture" property.
    using Block::texture;
    virtual std::string texture() const = 0;
    // Whether the other constructor is of this kind.
    virtual bool isSameKind(const BlockConstruct& other) const = 0;
    virtual BlockConstructQuads* asConstructQuads() { return nullptr; }
    virtual BlockConstructStrip* asConstructStrip() { return nullptr; }
    const BlockConstructQuads* asConstructQuads() const { return const_cast<BlockConstruct*>(this)->asConstructQuads(); }
    const BlockConstructStrip* asConstructStrip() const { return const_cast<BlockConstruct*>(this)->asConstructStrip(); }
    // The mesh description that follows each mesh's "max_num_particles" in the binary effect:
    // uint8 "mesh_factory", bool "has_normals", bool "has_colors".
    virtual void writeMeshFactory(Sl::Saver& saver) const = 0;

    // Nothing when not exportable; otherwise every connector in list order, each from a cleared
    // visiting stack, then the constructor itself.
    void compileChain(ExportChainBuilder& builder) const;

protected:
    BlockConstruct() = default;
    explicit BlockConstruct(LoadTag tag);

    // Readers of the properties that older bodies held and current ones do not: the effective
    // value of the material (the enumeration layout) and of the particle position (the vec3
    // property layout).
    static int32_t loadLegacyMaterial(Sl::Loader& loader);
    static glm::vec3 loadLegacyPosition(Sl::Loader& loader);
};

} // namespace Plm
