#pragma once

#include <cstdint>
#include <vector>

namespace Plm::Eg {

// One value kind's offer rule: offered to values whose value type is above valueTypeLimit and
// whose component count is one of dimensions.
struct ValueTypeRow {
    int32_t kind;
    int32_t valueTypeLimit;
    std::vector<int32_t> dimensions;
};

// The component counts 1, 2 and 3.
extern const std::vector<int32_t> allDimensions;
// The eighteen value kinds in kind order (row i describes kind i).
extern const std::vector<ValueTypeRow> valueTypeTable;

// The row whose kind is the given one, or null.
const ValueTypeRow* findValueTypeRow(int32_t kind);

} // namespace Plm::Eg
