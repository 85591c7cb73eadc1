#include "particle_layout_model/export/psbin/emitter_export_writer.h"

// The records of the kinds that are not part of the model yet. No block of such a kind can exist,
// so these are never reached; should one be, the emitter is refused rather than written without
// its record. Each moves to emitter_export_writer.cpp, writing the kind's record, when the kind
// is added.
namespace Plm::PSBin {

void EmitterExportWriter::writeBlock(const BlockConstructQuads&, unsigned int)
{
    markFailed();
}

void EmitterExportWriter::writeBlock(const BlockTermPath&, unsigned int)
{
    markFailed();
}

void EmitterExportWriter::writeBlock(const BlockTermLess&, unsigned int)
{
    markFailed();
}

void EmitterExportWriter::writeBlock(const BlockConstructStrip&, unsigned int)
{
    markFailed();
}

void EmitterExportWriter::writeBlock(const BlockFuncTransform3&, unsigned int)
{
    markFailed();
}

void EmitterExportWriter::writeBlock(const BlockFuncVec2Rot&, unsigned int)
{
    markFailed();
}

void EmitterExportWriter::writeBlock(const BlockFuncRot2Vec&, unsigned int)
{
    markFailed();
}

void EmitterExportWriter::writeBlock(const BlockFuncMove&, unsigned int)
{
    markFailed();
}

void EmitterExportWriter::writeBlock(const BlockFuncConv2to3&, unsigned int)
{
    markFailed();
}

void EmitterExportWriter::writeBlock(const BlockFuncNoise&, unsigned int)
{
    markFailed();
}

void EmitterExportWriter::writeBlock(const BlockFuncForceMove<glm::vec3>&, unsigned int)
{
    markFailed();
}

void EmitterExportWriter::writeBlock(const BlockFuncForceMove<glm::vec2>&, unsigned int)
{
    markFailed();
}

void EmitterExportWriter::writeBlock(const BlockFuncArea&, unsigned int)
{
    markFailed();
}

void EmitterExportWriter::writeBlock(const BlockFuncCurves&, unsigned int)
{
    markFailed();
}

void EmitterExportWriter::writeBlock(const BlockFuncLerp<glm::vec3>&, unsigned int)
{
    markFailed();
}

void EmitterExportWriter::writeBlock(const BlockFuncLerp<glm::vec2>&, unsigned int)
{
    markFailed();
}

void EmitterExportWriter::writeBlock(const BlockFuncLerp<float>&, unsigned int)
{
    markFailed();
}

void EmitterExportWriter::writeBlock(const BlockFuncDirection<glm::vec3>&, unsigned int)
{
    markFailed();
}

void EmitterExportWriter::writeBlock(const BlockFuncDirection<glm::vec2>&, unsigned int)
{
    markFailed();
}

void EmitterExportWriter::writeBlock(const BlockFuncDistrib<glm::vec3>&, unsigned int)
{
    markFailed();
}

void EmitterExportWriter::writeBlock(const BlockFuncDistrib<glm::vec2>&, unsigned int)
{
    markFailed();
}

void EmitterExportWriter::writeBlock(const BlockFuncDistrib<float>&, unsigned int)
{
    markFailed();
}

void EmitterExportWriter::writeBlock(const BlockFuncPath&, unsigned int)
{
    markFailed();
}

void EmitterExportWriter::writeBlock(const BlockFuncAxisFromRotation&, unsigned int)
{
    markFailed();
}

void EmitterExportWriter::writeBlock(const BlockFuncRotationFromAxes&, unsigned int)
{
    markFailed();
}

void EmitterExportWriter::writeBlock(const BlockFuncRotationAxis&, unsigned int)
{
    markFailed();
}

void EmitterExportWriter::writeBlock(const BlockFuncRandom&, unsigned int)
{
    markFailed();
}

void EmitterExportWriter::writeBlock(const BlockFuncRandomVec&, unsigned int)
{
    markFailed();
}

void EmitterExportWriter::writeBlock(const BlockFuncSplitVec<glm::vec3>&, unsigned int)
{
    markFailed();
}

void EmitterExportWriter::writeBlock(const BlockFuncSplitVec<glm::vec2>&, unsigned int)
{
    markFailed();
}

void EmitterExportWriter::writeBlock(const BlockFuncExpression&, unsigned int)
{
    markFailed();
}

} // namespace Plm::PSBin
