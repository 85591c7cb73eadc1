#pragma once

#include "serializer/loader.h"

#include <boost/uuid/uuid.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Sl {

class LoaderBinArray;
class RevisionStore;

// Loader at the top of every model load: forwards all reads to its own binary loader and hands
// out the loader for the body of a shared object (inline: itself; with a store: a loader over
// the store's record of (id, revision)). Always owned by a std::shared_ptr.
class RevisionLoader : public Loader, public std::enable_shared_from_this<RevisionLoader> {
public:
    // Takes ownership of inner; keeps `owned` (the bytes inner reads, when given) alive.
    RevisionLoader(RevisionStore* store, Loader* inner, std::shared_ptr<const void> owned = nullptr);
    ~RevisionLoader() override;

    uint32_t beginGroup(uint32_t maxVersion) override;
    void readDouble(double* value) override;
    void readFloat(float* value) override;
    void readUInt64(uint64_t* value, EnumIntEncoding mode = EnumIntEncoding::Varint) override;
    void readInt64(int64_t* value, EnumIntEncoding mode = EnumIntEncoding::Varint) override;
    void readUInt32(uint32_t* value, EnumIntEncoding mode = EnumIntEncoding::Varint) override;
    void readInt32(int32_t* value, EnumIntEncoding mode = EnumIntEncoding::Varint) override;
    void readUInt16(uint16_t* value, EnumIntEncoding mode = EnumIntEncoding::Varint) override;
    void readInt16(int16_t* value, EnumIntEncoding mode = EnumIntEncoding::Varint) override;
    void readUInt8(uint8_t* value) override;
    void readInt8(int8_t* value) override;
    void readBool(bool* value) override;
    uint32_t readBlobSize() override;
    void readBlobData(void* destination) override;
    void endGroup() override;
    void skipGroup() override;
    void skipBool() override;
    void skipInt8() override;
    void skipUInt8() override;
    void skipInt16(EnumIntEncoding mode = EnumIntEncoding::Varint) override;
    void skipUInt16(EnumIntEncoding mode = EnumIntEncoding::Varint) override;
    void skipInt32(EnumIntEncoding mode = EnumIntEncoding::Varint) override;
    void skipUInt32(EnumIntEncoding mode = EnumIntEncoding::Varint) override;
    void skipInt64(EnumIntEncoding mode = EnumIntEncoding::Varint) override;
    void skipUInt64(EnumIntEncoding mode = EnumIntEncoding::Varint) override;
    void skipFloat() override;
    void skipDouble() override;
    void skipBlob() override;

    std::shared_ptr<RevisionLoader> objectLoader(const boost::uuids::uuid& id, const boost::uuids::uuid& revision);
    Loader& loader() { return *inner_; }

private:
    template <typename Op>
    auto forward(Op&& op);

    RevisionStore* store_;
    std::shared_ptr<const void> owned_;
    std::unique_ptr<Loader> inner_;
    // inner_ when it is the usual in-memory loader, whose operations are then called directly.
    LoaderBinArray* array_;
};

// A revision loader over the bytes in memory, which must outlive it.
std::shared_ptr<RevisionLoader> makeRevisionLoader(const uint8_t* data, size_t size, RevisionStore* store = nullptr);
// A revision loader that shares the ownership of the bytes it reads.
std::shared_ptr<RevisionLoader> makeRevisionLoader(std::shared_ptr<const std::vector<uint8_t>> bytes,
                                                   RevisionStore* store = nullptr);

} // namespace Sl
