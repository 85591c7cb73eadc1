#include "particle_layout_model/guide/core/value_type_table.h"

namespace Plm::Eg {

// Built in this order before main: the counts first, then the rows that copy them.
const std::vector<int32_t> allDimensions{1, 2, 3};

const std::vector<ValueTypeRow> valueTypeTable{
    {0, 0, allDimensions},  // fixed
    {1, 0, allDimensions},  // random range
    {2, 0, allDimensions},  // curve
    {3, 6, allDimensions},  // curve over particle life
    {4, 6, allDimensions},  // curve over particle time
    {5, 6, allDimensions},  // curve over particle speed
    {6, 0, allDimensions},  // curve over emitter time
    {7, 0, allDimensions},  // curve over system time
    {8, 2, allDimensions},  // curve over a custom value
    {9, 2, {1}},            // bound to a custom value
    {10, 0, allDimensions}, // emitter property
    {11, 0, {3}},           // point from a path
    {12, 0, {3}},           // sphere
    {13, 0, {3}},           // circle
    {14, 0, {3}},           // painted area
    {15, 0, {3}},           // point between paths
    {16, 4, {3}},           // particle position
    {17, 0, {3}},           // emitter position
};

const ValueTypeRow* findValueTypeRow(int32_t kind)
{
    for (const ValueTypeRow& row : valueTypeTable) {
        if (row.kind == kind) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace Plm::Eg
