/*
 * Passes each value on to an inner SaverBinFlex and delivers the finished bytes only on
 * destruction. The destructor decides whether the save succeeded, then serves output_, the release
 * handler or both, so neither receives anything before the last shared_ptr is gone. The output
 * vector therefore has to live at least that long.
 */
#include "serializer/revision_saver.h"

#include "serializer/revision_store.h"
#include "serializer/saver_bin_flex.h"

#include <exception>

namespace Sl {

// The count of exceptions in flight is taken as a baseline: a saver created while one is already
// unwinding, and released normally, compares 1 with 1 and is not taken for failed.
RevisionSaver::RevisionSaver(RevisionStore* store, SaverBinFlex* inner, std::vector<uint8_t>* output)
    : store_(store)
    , inner_(inner)
    , output_(output)
    , exceptionsAtStart_(std::uncaught_exceptions())
{
    setWindow(windowOf(*inner_));
}

std::shared_ptr<RevisionSaver> makeRevisionSaver(std::vector<uint8_t>* output, EnumTypeTags tags, RevisionStore* store)
{
    auto inner = std::make_unique<SaverBinFlex>(EnumByteOrder::Host, tags == EnumTypeTags::Off);
    return std::make_shared<RevisionSaver>(store, inner.release(), output);
}

RevisionSaver::~RevisionSaver()
{
    bool failed = std::uncaught_exceptions() > exceptionsAtStart_;
    std::vector<uint8_t> bytes;
    if (!failed && (output_ || onRelease_)) {
        // An exception leaving a destructor would end the program, so it is turned into the failed
        // flag.
        try {
            bytes = inner_->bytes();
        } catch (...) {
            failed = true; // a group left open: the stream is incomplete
        }
    }
    if (onRelease_) {
        // Output gets a copy first, since the handler takes the bytes by move. The handler runs on
        // failure too, so that its owner can undo its own state.
        if (output_ && !failed) {
            *output_ = bytes;
        }
        onRelease_(std::move(bytes), failed, inner_);
    } else if (output_ && !failed) {
        *output_ = std::move(bytes);
    }
}

void RevisionSaver::openGroup(const char* name, uint32_t version) { inner_->beginGroup(name, version); }
void RevisionSaver::putDouble(const char* name, double value) { inner_->writeDouble(name, value); }
void RevisionSaver::putFloat(const char* name, float value) { inner_->writeFloat(name, value); }
void RevisionSaver::putUInt64(const char* name, uint64_t value, EnumIntEncoding mode)
{
    inner_->writeUInt64(name, value, mode);
}
void RevisionSaver::putInt64(const char* name, int64_t value, EnumIntEncoding mode)
{
    inner_->writeInt64(name, value, mode);
}
void RevisionSaver::putUInt32(const char* name, uint32_t value, EnumIntEncoding mode)
{
    inner_->writeUInt32(name, value, mode);
}
void RevisionSaver::putInt32(const char* name, int32_t value, EnumIntEncoding mode)
{
    inner_->writeInt32(name, value, mode);
}
void RevisionSaver::putUInt16(const char* name, uint16_t value, EnumIntEncoding mode)
{
    inner_->writeUInt16(name, value, mode);
}
void RevisionSaver::putInt16(const char* name, int16_t value, EnumIntEncoding mode)
{
    inner_->writeInt16(name, value, mode);
}
void RevisionSaver::putUInt8(const char* name, uint8_t value) { inner_->writeUInt8(name, value); }
void RevisionSaver::putInt8(const char* name, int8_t value) { inner_->writeInt8(name, value); }
void RevisionSaver::putBool(const char* name, bool value) { inner_->writeBool(name, value); }
void RevisionSaver::putBlob(const char* name, const void* data, uint32_t size)
{
    inner_->writeBlob(name, data, size);
}
void RevisionSaver::putUInt8Array(const char* name, const uint8_t* values, uint32_t count)
{
    inner_->writeUInt8Array(name, values, count);
}
void RevisionSaver::closeGroup() { inner_->endGroup(); }

std::shared_ptr<RevisionSaver> RevisionSaver::objectSaver(const boost::uuids::uuid& id,
                                                          const boost::uuids::uuid& revision)
{
    if (store_) {
        return store_->objectSaver(id, revision);
    }
    // Without a store the body is written in line by this same saver, at the current position of
    // its stream.
    return shared_from_this();
}

} // namespace Sl
