#pragma once

#include "particle_layout_model/blocks/block_kinds.h"
#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/export/emitter_export_writer_base.h"

#include <cstddef>
#include <set>
#include <utility>
#include <vector>

namespace PlmTest {

// The slot of each kind: its place in the list (block_kinds.h), first 0, as everyKind and
// kindSlot give it.
enum KindSlot : int {
#define PLM_KIND_SLOT(Name, ...) Name##Slot,
    PLM_BLOCK_KINDS(PLM_KIND_SLOT)
#undef PLM_KIND_SLOT
};

// A checker that records the slot of every block it is asked about and answers yes unless the
// slot is refused.
class RecordingChecker : public Plm::EmitterExportValidityChecker {
public:
    bool checkKind(size_t slot, const Plm::Block&) override
    {
        slots.push_back(static_cast<int>(slot));
        return refused.count(static_cast<int>(slot)) == 0;
    }

    std::vector<int> slots;
    std::set<int> refused;
};

// A writer that records the slot of every block it writes and the key.
class RecordingWriter : public Plm::EmitterExportWriterBase {
public:
    void writeKind(size_t slot, const Plm::Block&, unsigned int key) override
    {
        calls.emplace_back(static_cast<int>(slot), key);
    }

    std::vector<std::pair<int, unsigned int>> calls;
};

} // namespace PlmTest
