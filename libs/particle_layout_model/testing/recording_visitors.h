#pragma once

#include "particle_layout_model/blocks/block_kinds_fwd.h"
#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/export/emitter_export_writer_base.h"

#include <set>
#include <utility>
#include <vector>

namespace PlmTest {

// The slot of each kind: its place in the list (block_kinds_fwd.h), first 0, as everyKind and
// kindSlot give it.
enum KindSlot : int {
#define PLM_KIND_SLOT(Name, ...) Name##Slot,
    PLM_BLOCK_KINDS(PLM_KIND_SLOT)
#undef PLM_KIND_SLOT
};

// A checker whose every check records the slot of its kind and answers yes unless the slot is
// refused.
class RecordingChecker : public Plm::EmitterExportValidityChecker {
public:
#define PLM_RECORD_CHECK(Name, ...)                                                                                    \
    bool check##Name(const PLM_BLOCK_KIND_CLASS(__VA_ARGS__)&) override                                                \
    {                                                                                                                  \
        return record(Name##Slot);                                                                                     \
    }
    PLM_BLOCK_KINDS(PLM_RECORD_CHECK)
#undef PLM_RECORD_CHECK

    std::vector<int> slots;
    std::set<int> refused;

private:
    bool record(int slot)
    {
        slots.push_back(slot);
        return refused.count(slot) == 0;
    }
};

// A writer whose every overload records the slot of its kind and the key.
class RecordingWriter : public Plm::EmitterExportWriterBase {
public:
#define PLM_RECORD_WRITE(Name, ...)                                                                                    \
    void writeBlock(const PLM_BLOCK_KIND_CLASS(__VA_ARGS__)&, unsigned int key) override                               \
    {                                                                                                                  \
        record(Name##Slot, key);                                                                                       \
    }
    PLM_BLOCK_KINDS(PLM_RECORD_WRITE)
#undef PLM_RECORD_WRITE

    std::vector<std::pair<int, unsigned int>> calls;

private:
    void record(int slot, unsigned int key) { calls.emplace_back(slot, key); }
};

} // namespace PlmTest
