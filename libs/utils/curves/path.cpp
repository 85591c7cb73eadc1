/*
 * Stores paths through the serializer and reads them back in the same order of calls. A segment is
 * written together with the key at its end, so the first key has none and the reader can append
 * key and segment in one step. An optional path adds an outer group with a presence flag around
 * the same format.
 */
#include "utils/curves/path.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/vector_serializers.h"

void savePath(Sl::Saver& saver, const char* name, const Path<glm::vec2>& path)
{
    Sl::SaverGroup group(name, saver, 0);
    saver.writeUInt32("num_keys", static_cast<uint32_t>(path.numKeys()));
    for (size_t i = 0; i < path.numKeys(); ++i) {
        Sl::saveVec2("value", saver, path.key(i).value);
        saver.writeBool("corner", path.key(i).corner);
        if (i == 0) {
            continue;
        }
        // Segment i - 1 ends at key i: of three keys, key 1 carries segment 0 and key 2 carries
        // segment 1.
        const auto& segment = path.segment(i - 1);
        saver.writeUInt8("seg", static_cast<uint8_t>(segment.type));
        if (segment.type == PathSegmentType::Bezier) {
            Sl::saveVec2("in_ctrl", saver, segment.inCtrl);
            Sl::saveVec2("out_ctrl", saver, segment.outCtrl);
        }
    }
}

// Keys are appended as they are read, so an exception midway leaves the earlier ones in path.
void loadPath(Sl::Loader& loader, Path<glm::vec2>& path)
{
    Sl::LoaderGroup group(loader, 0);
    uint32_t count = 0;
    loader.readUInt32(&count);
    // One key at a time: the stored count never sizes anything up front.
    for (uint32_t i = 0; i < count; ++i) {
        PathKey<glm::vec2> key;
        Sl::loadVec2(loader, key.value);
        loader.readBool(&key.corner);
        // The first key has no stored segment. In an empty path pushBackLinear adds none either; a
        // path that already has keys gets a linear segment leading to this one.
        if (i == 0) {
            path.pushBackLinear(key);
            continue;
        }
        uint8_t seg = 0;
        loader.readUInt8(&seg);
        if (seg == static_cast<uint8_t>(PathSegmentType::Linear)) {
            path.pushBackLinear(key);
        } else if (seg == static_cast<uint8_t>(PathSegmentType::Broken)) {
            path.pushBackBroken(key);
        } else {
            glm::vec2 in(0.0f);
            glm::vec2 out(0.0f);
            // Control points are present only in this case, as savePath writes them for no other
            // type.
            Sl::loadVec2(loader, in);
            Sl::loadVec2(loader, out);
            path.pushBackBezier(key, PathSegment<glm::vec2>::bezier(in, out));
        }
    }
}

void saveOptionalPath(Sl::Saver& saver, const char* name, const boost::optional<Path<glm::vec2>>& path)
{
    Sl::SaverGroup group(name, saver, 0);
    saver.writeBool(nullptr, path.has_value());
    if (path) {
        savePath(saver, nullptr, *path);
    }
}

void loadOptionalPath(Sl::Loader& loader, boost::optional<Path<glm::vec2>>& path)
{
    Sl::LoaderGroup group(loader, 0);
    bool present = false;
    loader.readBool(&present);
    if (!present) {
        path = boost::none;
        return;
    }
    // Read apart, so that a failure leaves the optional as it was.
    Path<glm::vec2> read;
    // The target has to start empty because loadPath appends; reading into the existing path would
    // join the new keys to the old ones.
    loadPath(loader, read);
    path = std::move(read);
}
