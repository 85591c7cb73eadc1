// Drives a revision store in store mode with a script taken from the input: commits whose
// snapshots name shared objects and write their bodies (some commits fail half-way), direct
// object records, undo and redo, trimming and clearing; every loader the store hands out is read
// in an order the script chooses, object loaders included, so that stored bodies meet reads of
// every kind. Every input must end normally or with a serializer exception.
#include "serializer/exceptions.h"
#include "serializer/loader.h"
#include "serializer/revision_loader.h"
#include "serializer/revision_saver.h"
#include "serializer/revision_store.h"
#include "serializer/saver_loader_bin_manager.h"
#include "serializer/value_helpers.h"

#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace {

// The input as a sequence of script bytes; 0 once it runs out.
class Script {
public:
    Script(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool done() const { return pos_ >= size_; }
    uint8_t next() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint32_t next32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v = v << 8 | next();
        }
        return v;
    }
    // One of a few ids, so that records are found again.
    boost::uuids::uuid id()
    {
        boost::uuids::uuid u{};
        u.data[0] = next() & 7;
        return u;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

struct WriterFailed {};

void writeValues(Script& script, Sl::RevisionSaver& saver, int depth)
{
    const uint8_t count = script.next() & 15;
    for (uint8_t i = 0; i < count && !script.done(); ++i) {
        const uint8_t op = script.next();
        switch (op % 9) {
        case 0: saver.writeUInt32("u", script.next32()); break;
        case 1: saver.writeInt64("i", static_cast<int32_t>(script.next32())); break;
        case 2: saver.writeFloat("f", static_cast<float>(script.next())); break;
        case 3: saver.writeBool("b", script.next() & 1); break;
        case 4: Sl::saveString("s", saver, std::string(script.next() & 31, 'x')); break;
        case 5: {
            Sl::SaverGroup group("g", saver, script.next() & 3);
            if (depth < 4) {
                writeValues(script, saver, depth + 1);
            }
            break;
        }
        case 6: {
            // The per-object protocol: the identifying fields, then the body when the store
            // does not hold it yet.
            const auto id = script.id();
            const auto revision = script.id();
            Sl::saveUuid("id", saver, id);
            Sl::saveUuid("rev", saver, revision);
            if (auto body = saver.objectSaver(id, revision); body && depth < 4) {
                writeValues(script, *body, depth + 1);
            }
            break;
        }
        case 7:
            if (op & 0x80) {
                throw WriterFailed();
            }
            break;
        default: saver.writeUInt8("b", script.next()); break;
        }
    }
}

void readValues(Script& script, Sl::RevisionLoader& loader, int depth)
{
    const uint8_t count = script.next() & 31;
    for (uint8_t i = 0; i < count && !script.done(); ++i) {
        switch (script.next() % 12) {
        case 0: { uint32_t v; loader.readUInt32(&v); break; }
        case 1: { int64_t v; loader.readInt64(&v); break; }
        case 2: { float v; loader.readFloat(&v); break; }
        case 3: { bool v; loader.readBool(&v); break; }
        case 4: { std::string s; Sl::loadString(loader, s); break; }
        case 5: {
            Sl::LoaderGroup group(loader, script.next() & 3);
            if (depth < 4) {
                readValues(script, loader, depth + 1);
            }
            break;
        }
        case 6: {
            boost::uuids::uuid id;
            boost::uuids::uuid revision;
            Sl::loadUuid(loader, id);
            Sl::loadUuid(loader, revision);
            auto body = loader.objectLoader(id, revision);
            if (depth < 4) {
                readValues(script, *body, depth + 1);
            }
            break;
        }
        case 7: loader.skipGroup(); break;
        case 8: loader.skipBlob(); break;
        case 9: loader.skipUInt64(); break;
        case 10: { uint8_t v; loader.readUInt8(&v); break; }
        default: loader.endGroup(); break;
        }
    }
}

void readAll(Script& script, const std::shared_ptr<Sl::RevisionLoader>& loader)
{
    if (!loader) {
        return;
    }
    try {
        readValues(script, *loader, 0);
    } catch (const Sl::Exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) {
        return 0;
    }
    Script script(data, size);
    Sl::RevisionStore store(std::make_unique<Sl::SaverLoaderBinManager>());
    for (int step = 0; step < 256 && !script.done(); ++step) {
        try {
            switch (script.next() % 10) {
            case 0:
            case 1: {
                auto saver = store.commit();
                writeValues(script, *saver, 0);
                break;
            }
            case 2: {
                const auto id = script.id();
                const auto revision = script.id();
                if (auto saver = store.objectSaver(id, revision)) {
                    writeValues(script, *saver, 0);
                }
                break;
            }
            case 3: {
                const auto id = script.id();
                const auto revision = script.id();
                readAll(script, store.objectLoader(id, revision));
                break;
            }
            case 4: readAll(script, store.currentLoader()); break;
            case 5: readAll(script, store.nextLoader()); break;
            case 6: readAll(script, store.previousLoader()); break;
            case 7: store.trimHistory(script.next() & 7); break;
            case 8:
                if (store.hasPrevious() || store.hasNext() || store.hasRevisions()) {
                    store.currentGeneration();
                }
                break;
            default:
                if (script.next() == 0xFF) {
                    store.clear();
                }
                break;
            }
        } catch (const WriterFailed&) {
        } catch (const Sl::Exception&) {
        }
    }
    return 0;
}
