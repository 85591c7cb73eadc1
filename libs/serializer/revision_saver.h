#pragma once

#include "serializer/saver.h"

#include <boost/uuid/uuid.hpp>

#include <functional>
#include <memory>
#include <vector>

namespace Sl {

class RevisionStore;
class SaverBinFlex;

// Whether a stream carries the type tag of every item (the loader then checks them).
enum class EnumTypeTags { Off, On };

// Saver at the top of every model save: forwards all values to its own SaverBinFlex (writing in
// line into its window) and hands out the saver for the body of a shared object (inline:
// itself; with a store: a saver for the store's record of (id, revision), or null when the
// store already holds that body).
// Always owned by a std::shared_ptr.
class RevisionSaver : public Saver, public std::enable_shared_from_this<RevisionSaver> {
public:
    // Takes ownership of inner. When output is set, it receives the compacted bytes on
    // destruction; a saver released by an exception leaves output untouched.
    RevisionSaver(RevisionStore* store, SaverBinFlex* inner, std::vector<uint8_t>* output);
    ~RevisionSaver() override;

    std::shared_ptr<RevisionSaver> objectSaver(const boost::uuids::uuid& id, const boost::uuids::uuid& revision);
    SaverBinFlex& saver() { return *inner_; }

protected:
    void openGroup(const char* name, uint32_t version) override;
    void closeGroup() override;
    void putDouble(const char* name, double value) override;
    void putFloat(const char* name, float value) override;
    void putUInt64(const char* name, uint64_t value, EnumIntEncoding mode) override;
    void putInt64(const char* name, int64_t value, EnumIntEncoding mode) override;
    void putUInt32(const char* name, uint32_t value, EnumIntEncoding mode) override;
    void putInt32(const char* name, int32_t value, EnumIntEncoding mode) override;
    void putUInt16(const char* name, uint16_t value, EnumIntEncoding mode) override;
    void putInt16(const char* name, int16_t value, EnumIntEncoding mode) override;
    void putUInt8(const char* name, uint8_t value) override;
    void putInt8(const char* name, int8_t value) override;
    void putBool(const char* name, bool value) override;
    void putBlob(const char* name, const void* data, uint32_t size) override;
    void putUInt8Array(const char* name, const uint8_t* values, uint32_t count) override;

private:
    friend class RevisionStore;
    // Called by the store's savers when released: the bytes, whether an exception was unwinding
    // through the writer, and the inner saver, which the handler may keep for another use.
    using ReleaseHandler =
        std::function<void(std::vector<uint8_t>&& bytes, bool failed, std::unique_ptr<SaverBinFlex>& inner)>;

    RevisionStore* store_;
    std::unique_ptr<SaverBinFlex> inner_;
    std::vector<uint8_t>* output_;
    ReleaseHandler onRelease_;
    int exceptionsAtStart_;
};

// A revision saver over a stream of its own in memory, in host byte order; output (when given)
// receives the compacted bytes when the saver goes, as the constructor says.
std::shared_ptr<RevisionSaver> makeRevisionSaver(std::vector<uint8_t>* output, EnumTypeTags tags = EnumTypeTags::Off,
                                                 RevisionStore* store = nullptr);

} // namespace Sl
