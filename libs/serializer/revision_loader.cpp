/*
 * Passes each read and skip on to one inner binary loader and chooses where the body of a shared
 * object is read from. The factories wrap bytes in memory in a LoaderBinArray, which forward calls
 * directly; another inner loader is reached through the Loader interface. Without a store an
 * object's body follows in the same stream, so reading goes on at the current position; with one,
 * it comes from a separate record. The store is held by plain pointer and has to outlive the
 * loader's use of it.
 */
#include "serializer/revision_loader.h"

#include "serializer/loader_bin_array.h"
#include "serializer/revision_store.h"

namespace Sl {

std::shared_ptr<RevisionLoader> makeRevisionLoader(const uint8_t* data, size_t size, RevisionStore* store)
{
    auto inner = std::make_unique<LoaderBinArray>(data, static_cast<uint32_t>(size));
    return std::make_shared<RevisionLoader>(store, inner.release());
}

std::shared_ptr<RevisionLoader> makeRevisionLoader(std::shared_ptr<const std::vector<uint8_t>> bytes,
                                                   RevisionStore* store)
{
    // The inner loader takes its pointer before bytes is moved below. Moving the shared_ptr does
    // not move the vector, so the pointer stays good while owned_ holds it.
    auto inner = std::make_unique<LoaderBinArray>(bytes->data(), static_cast<uint32_t>(bytes->size()));
    return std::make_shared<RevisionLoader>(store, inner.release(), std::move(bytes));
}

// owned_ is declared before inner_ and so destroyed after it, which keeps the bytes alive until
// the inner loader is gone. array_ is a second, non-owning view of inner_, null for other loader
// types.
RevisionLoader::RevisionLoader(RevisionStore* store, Loader* inner, std::shared_ptr<const void> owned)
    : store_(store)
    , owned_(std::move(owned))
    , inner_(inner)
    , array_(dynamic_cast<LoaderBinArray*>(inner))
{
}

// Calls op on the in-memory loader directly when the inner loader is one, else through Loader.
template <typename Op>
inline auto RevisionLoader::forward(Op&& op)
{
    // Both branches instantiate op, once per loader type, so their return types have to agree. The
    // deduced return type also requires this definition to stand above the methods that call it.
    return array_ ? op(*array_) : op(*inner_);
}

RevisionLoader::~RevisionLoader() = default;

uint32_t RevisionLoader::beginGroup(uint32_t maxVersion)
{
    return forward([&](auto& l) { return l.beginGroup(maxVersion); });
}
void RevisionLoader::readDouble(double* value) { forward([&](auto& l) { return l.readDouble(value); }); }
void RevisionLoader::readFloat(float* value) { forward([&](auto& l) { return l.readFloat(value); }); }
void RevisionLoader::readUInt64(uint64_t* value, EnumIntEncoding mode)
{
    forward([&](auto& l) { return l.readUInt64(value, mode); });
}
void RevisionLoader::readInt64(int64_t* value, EnumIntEncoding mode)
{
    forward([&](auto& l) { return l.readInt64(value, mode); });
}
void RevisionLoader::readUInt32(uint32_t* value, EnumIntEncoding mode)
{
    forward([&](auto& l) { return l.readUInt32(value, mode); });
}
void RevisionLoader::readInt32(int32_t* value, EnumIntEncoding mode)
{
    forward([&](auto& l) { return l.readInt32(value, mode); });
}
void RevisionLoader::readUInt16(uint16_t* value, EnumIntEncoding mode)
{
    forward([&](auto& l) { return l.readUInt16(value, mode); });
}
void RevisionLoader::readInt16(int16_t* value, EnumIntEncoding mode)
{
    forward([&](auto& l) { return l.readInt16(value, mode); });
}
void RevisionLoader::readUInt8(uint8_t* value) { forward([&](auto& l) { return l.readUInt8(value); }); }
void RevisionLoader::readInt8(int8_t* value) { forward([&](auto& l) { return l.readInt8(value); }); }
void RevisionLoader::readBool(bool* value) { forward([&](auto& l) { return l.readBool(value); }); }
// The read position lives in the inner loader, so calls made through loader() advance this object
// too.
uint32_t RevisionLoader::readBlobSize() { return forward([&](auto& l) { return l.readBlobSize(); }); }
void RevisionLoader::readBlobData(void* destination)
{
    forward([&](auto& l) { return l.readBlobData(destination); });
}
void RevisionLoader::endGroup() { forward([&](auto& l) { return l.endGroup(); }); }
void RevisionLoader::skipGroup() { forward([&](auto& l) { return l.skipGroup(); }); }
void RevisionLoader::skipBool() { forward([&](auto& l) { return l.skipBool(); }); }
void RevisionLoader::skipInt8() { forward([&](auto& l) { return l.skipInt8(); }); }
void RevisionLoader::skipUInt8() { forward([&](auto& l) { return l.skipUInt8(); }); }
void RevisionLoader::skipInt16(EnumIntEncoding mode) { forward([&](auto& l) { return l.skipInt16(mode); }); }
void RevisionLoader::skipUInt16(EnumIntEncoding mode)
{
    forward([&](auto& l) { return l.skipUInt16(mode); });
}
void RevisionLoader::skipInt32(EnumIntEncoding mode) { forward([&](auto& l) { return l.skipInt32(mode); }); }
void RevisionLoader::skipUInt32(EnumIntEncoding mode)
{
    forward([&](auto& l) { return l.skipUInt32(mode); });
}
void RevisionLoader::skipInt64(EnumIntEncoding mode) { forward([&](auto& l) { return l.skipInt64(mode); }); }
void RevisionLoader::skipUInt64(EnumIntEncoding mode)
{
    forward([&](auto& l) { return l.skipUInt64(mode); });
}
void RevisionLoader::skipFloat() { forward([&](auto& l) { return l.skipFloat(); }); }
void RevisionLoader::skipDouble() { forward([&](auto& l) { return l.skipDouble(); }); }
void RevisionLoader::skipBlob() { forward([&](auto& l) { return l.skipBlob(); }); }

std::shared_ptr<RevisionLoader> RevisionLoader::objectLoader(const boost::uuids::uuid& id,
                                                             const boost::uuids::uuid& revision)
{
    // The store rebuilds the record and returns a new loader at its start; it throws
    // CorruptedDataException for an unknown id or revision.
    if (store_) {
        return store_->objectLoader(id, revision);
    }
    // shared_from_this throws std::bad_weak_ptr unless a shared_ptr already owns this object.
    return shared_from_this();
}

} // namespace Sl
