/*
 * Writes the bytes of an emitter without blocks in the layout of a chosen revision, so that
 * loading of older data can be tested. The small helpers each write one property or an empty list
 * as a group of its own, and writeStoredEmitter puts them together in the stored order, with
 * conditions on the revision for the items that came or went. Many items have no name, so their
 * order and number are what identifies them and must not be changed.
 */
#pragma once

// Emitter groups of older revisions, written item by item as those revisions stored them.

#include "particle_layout_model/graph/random_uuid.h"

#include "serializer/testing/bytes.h"

#include "serializer/saver.h"
#include "serializer/value_helpers.h"
#include "serializer/vector_serializers.h"

#include <functional>

namespace PlmTest {

using SlTest::Bytes;
using SlTest::bytesOf;

using boost::uuids::uuid;

// The nested group holds a single false: no override, so no value follows it. The vector and count
// properties in writeStoredEmitter repeat this shape.
inline void boolProp(Sl::Saver& saver, bool value)
{
    Sl::SaverGroup group(saver, 0);
    saver.writeBool("default", value);
    {
        Sl::SaverGroup override(saver, 0);
        saver.writeBool(nullptr, false);
    }
    saver.writeBool("external", false);
}

inline void enumProp(Sl::Saver& saver, uint8_t value, const boost::optional<uint8_t>& override = boost::none)
{
    Sl::SaverGroup group(saver, 0);
    saver.writeUInt8("default", value);
    // Here the flag lies directly in the property's group, and the override's value follows it
    // just when there is one.
    saver.writeBool("overrided", override.has_value());
    if (override) {
        saver.writeUInt8("override", *override);
    }
    saver.writeBool("external", false);
}

inline void idList(Sl::Saver& saver)
{
    Sl::SaverGroup group(saver, 0);
    saver.writeUInt32("num_items", 0);
}

// An "emitter" group of an older revision with no blocks; sortingPart writes what the revision
// holds between "max_num_particles" and the flags.
inline void writeStoredEmitter(Sl::Saver& saver, uint32_t revision, const std::function<void(Sl::Saver&)>& sortingPart,
                               const uuid& id = Plm::randomUuid(), bool enabled = false)
{
    {
        Sl::SaverGroup group("emitter", saver, revision);
        Sl::saveUuid(nullptr, saver, id);
        for (int i = 0; i < 3; ++i) {
            Sl::saveUuid(nullptr, saver, Plm::randomUuid());
        }
        for (int i = 0; i < 3; ++i) {
            Sl::SaverGroup optional(saver, 0);
            saver.writeBool(nullptr, false);
        }
        Sl::saveString("name", saver, "old");
        // From revision 1 on there is one list more: with the three below, 13 empty lists instead
        // of 12.
        for (int i = 0; i < (revision >= 1 ? 10 : 9); ++i) {
            idList(saver);
        }
        idList(saver); // links
        idList(saver); // refl_blocks
        idList(saver); // refl_links
        for (int i = 0; i < 3; ++i) {
            Sl::SaverGroup vec(saver, 0);
            Sl::saveVec2("default", saver, {1.0f, 2.0f});
            {
                Sl::SaverGroup override(saver, 0);
                saver.writeBool(nullptr, false);
            }
            saver.writeBool("external", false);
        }
        boolProp(saver, true);
        {
            Sl::SaverGroup count(saver, 0);
            saver.writeUInt32("default", 500);
            {
                Sl::SaverGroup override(saver, 0);
                saver.writeBool(nullptr, false);
            }
            saver.writeBool("external", false);
        }
        // Called with the "emitter" group still open, so what it writes lands directly between the
        // count and the flags.
        sortingPart(saver);
        // An exact match: this flag and the group after it belong to revision 2 alone, not to
        // later ones.
        if (revision == 2) {
            saver.writeBool(nullptr, true);
            Sl::SaverGroup oldGuide(saver, 3);
            saver.writeUInt32(nullptr, 5);
        }
        // The conditions follow the stored order, not the revision numbers. Revision 5 writes
        // false, true; revision 6 false, true, true; revision 7 puts the enabled flag ahead of
        // those three.
        if (revision >= 7) {
            saver.writeBool(nullptr, enabled);
        }
        if (revision >= 5) {
            saver.writeBool(nullptr, false);
            saver.writeBool(nullptr, true);
        }
        if (revision >= 6) {
            saver.writeBool(nullptr, true);
        }
        if (revision >= 8) {
            Sl::SaverGroup outer(saver, 0);
            Sl::SaverGroup inner(saver, 0);
            saver.writeUInt32("num_items", 0);
        }
    }
}

inline Bytes storedEmitter(uint32_t revision, const std::function<void(Sl::Saver&)>& sortingPart)
{
    // The default id is random, so two calls with the same arguments give different bytes.
    return bytesOf([&](Sl::Saver& saver) { writeStoredEmitter(saver, revision, sortingPart); });
}

} // namespace PlmTest
