// The GLSL of the constructor blocks, written into the emitter's construction function of the
// render vertex shader, which runs once per vertex of a particle. A quad is 6 vertices placed by
// one of the library's makeGeometryVertex functions; a quad that faces the camera unrotated with
// one size for both axes can be drawn as a point sprite. The strip kind is refused by the target
// and writes nothing in any pass.
#include "exporters/gpu33/writer/effect_source_builder.h"
#include "exporters/gpu33/writer/emitter_export_writer.h"
#include "exporters/gpu33/writer/prop_or_input.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/construct/block_construct_strip.h"
#include "particle_layout_model/export/system_export_compiler.h"

#include <algorithm>
#include <cmath>

namespace Plm::GPU33 {

namespace {

// A rotation this small (in degrees) draws as no rotation.
constexpr float NoRotation = 1.1920929e-7f;
constexpr uint32_t QuadVertices = 6;

bool facedRotated(const BlockConstructQuads& block)
{
    return block.isFacedRotationExternal() || std::fabs(block.facedRotation()) > NoRotation;
}

} // namespace

template <>
void EmitterExportWriter::writeBlock(const BlockConstructQuads& block, unsigned int)
{
    using B = BlockConstructQuads;
    const bool free = block.rotationType() != Ps::EnumConstructorQuadsRotationOp::Faced;
    if (section_ == Section::Layout) {
        if (free || !block.isQuadSize() || facedRotated(block)) {
            builder_->clearRenderAsPoints();
        }
        verticesPerParticle_ += QuadVertices;
        return;
    }
    if (section_ != Section::Construction) {
        return;
    }
    // The texture's place in the effect's list; a texture the list lacks gets its length.
    const std::vector<std::string>& textures = builder_->compiler().textures();
    const std::string texture = block.texture();
    const auto textureIndex =
        static_cast<uint32_t>(std::find(textures.begin(), textures.end(), texture) - textures.begin());
    out() << indent_ << "vsoutTexIndex = " << uintLiteral(textureIndex) << ";\n";

    std::ostringstream arguments;
    arguments << "(vertexIndex, dataVec3(_pdiPtr + " << uintLiteral(attributes_.front()->offset) << "), "
              << PropOrInput<glm::vec2>{*this, block.originProp(), block, B::OriginKey} << ", ";
    const char* function = "makeGeometryVertexFacedNoRot";
    if (free) {
        function = "makeGeometryVertexFree";
        arguments << inputExpr(block, B::FreeRotationKey) << ", ";
    } else if (facedRotated(block)) {
        function = "makeGeometryVertexFaced";
        arguments << PropOrInput<float>{*this, block.facedRotationProp(), block, B::FacedRotationKey} << ", ";
    }
    if (block.isQuadSize()) {
        const PropOrInput<float> size{*this, block.sizeProp(), block, B::SizeKey};
        arguments << "vec2(" << size << ", " << size << "), ";
    } else {
        arguments << PropOrInput<glm::vec2>{*this, block.rectSizeProp(), block, B::RectSizeKey} << ", ";
    }
    arguments << "vec4(" << PropOrInput<glm::vec3>{*this, block.colorProp(), block, B::ColorKey} << ", "
              << PropOrInput<float>{*this, block.alphaProp(), block, B::AlphaKey} << "), ";
    if (block.texOp() != Ps::EnumConstructorQuadsTexOp::WholeTexture) {
        arguments << "gridQuadTexCoords("
                  << vec2Literal(glm::vec2(static_cast<float>(block.texOpGridCols()),
                                           static_cast<float>(block.texOpGridRows())))
                  << ", " << inputExpr(block, B::GridIndexKey) << ")";
    } else {
        arguments << "wholeQuadTexRange";
    }
    arguments << ")";
    out() << indent_ << function << arguments.str() << ";\n";
}

template <>
void EmitterExportWriter::writeBlock(const BlockConstructStrip&, unsigned int)
{
}

} // namespace Plm::GPU33
