/*
 * Lists which value kinds a guide value may be offered, as constant rows, and finds a row by its
 * kind. The table is not changed after it is built, so a returned row pointer stays valid until
 * static destruction.
 */
#include "particle_layout_model/guide/core/value_type_table.h"

namespace Plm::Eg {

// Built in this order before main: the counts first, then the rows that copy them.
const std::vector<int32_t> allDimensions{1, 2, 3};

const std::vector<ValueTypeRow> valueTypeTable{
    {ValueKind::Fixed, 0, allDimensions},
    {ValueKind::Random, 0, allDimensions},
    {ValueKind::Curve, 0, allDimensions},
    {ValueKind::OverParticleLife, 6, allDimensions},
    {ValueKind::OverParticleTime, 6, allDimensions},
    {ValueKind::OverParticleSpeed, 6, allDimensions},
    {ValueKind::OverEmitterTime, 0, allDimensions},
    {ValueKind::OverSystemTime, 0, allDimensions},
    {ValueKind::OverCustomValue, 2, allDimensions},
    {ValueKind::CustomValue, 2, {1}},
    {ValueKind::EmitterProperty, 0, allDimensions},
    {ValueKind::PointFromPath, 0, {3}},
    {ValueKind::Sphere, 0, {3}},
    {ValueKind::Circle, 0, {3}},
    {ValueKind::Area, 0, {3}},
    {ValueKind::PointBetweenPaths, 0, {3}},
    {ValueKind::ParticlePosition, 4, {3}},
    {ValueKind::EmitterPosition, 0, {3}},
};

// Compares kinds instead of indexing by them, so a stored code with no row, such as 18, gives null
// rather than a read past the end.
const ValueTypeRow* findValueTypeRow(ValueKind kind)
{
    for (const ValueTypeRow& row : valueTypeTable) {
        if (row.kind == kind) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace Plm::Eg
