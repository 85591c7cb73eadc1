#include "serializer/revision_loader.h"

#include "serializer/revision_store.h"

namespace Sl {

RevisionLoader::RevisionLoader(RevisionStore* store, Loader* inner)
    : store_(store)
    , inner_(inner)
{
}

RevisionLoader::~RevisionLoader() = default;

uint32_t RevisionLoader::beginGroup(uint32_t maxVersion) { return inner_->beginGroup(maxVersion); }
void RevisionLoader::readDouble(double* value) { inner_->readDouble(value); }
void RevisionLoader::readFloat(float* value) { inner_->readFloat(value); }
void RevisionLoader::readUInt64(uint64_t* value, EnumIntEncoding mode) { inner_->readUInt64(value, mode); }
void RevisionLoader::readInt64(int64_t* value, EnumIntEncoding mode) { inner_->readInt64(value, mode); }
void RevisionLoader::readUInt32(uint32_t* value, EnumIntEncoding mode) { inner_->readUInt32(value, mode); }
void RevisionLoader::readInt32(int32_t* value, EnumIntEncoding mode) { inner_->readInt32(value, mode); }
void RevisionLoader::readUInt16(uint16_t* value, EnumIntEncoding mode) { inner_->readUInt16(value, mode); }
void RevisionLoader::readInt16(int16_t* value, EnumIntEncoding mode) { inner_->readInt16(value, mode); }
void RevisionLoader::readUInt8(uint8_t* value) { inner_->readUInt8(value); }
void RevisionLoader::readInt8(int8_t* value) { inner_->readInt8(value); }
void RevisionLoader::readBool(bool* value) { inner_->readBool(value); }
uint32_t RevisionLoader::readBlobSize() { return inner_->readBlobSize(); }
void RevisionLoader::readBlobData(void* destination) { inner_->readBlobData(destination); }
void RevisionLoader::endGroup() { inner_->endGroup(); }
void RevisionLoader::skipGroup() { inner_->skipGroup(); }
void RevisionLoader::skipBool() { inner_->skipBool(); }
void RevisionLoader::skipInt8() { inner_->skipInt8(); }
void RevisionLoader::skipUInt8() { inner_->skipUInt8(); }
void RevisionLoader::skipInt16(EnumIntEncoding mode) { inner_->skipInt16(mode); }
void RevisionLoader::skipUInt16(EnumIntEncoding mode) { inner_->skipUInt16(mode); }
void RevisionLoader::skipInt32(EnumIntEncoding mode) { inner_->skipInt32(mode); }
void RevisionLoader::skipUInt32(EnumIntEncoding mode) { inner_->skipUInt32(mode); }
void RevisionLoader::skipInt64(EnumIntEncoding mode) { inner_->skipInt64(mode); }
void RevisionLoader::skipUInt64(EnumIntEncoding mode) { inner_->skipUInt64(mode); }
void RevisionLoader::skipFloat() { inner_->skipFloat(); }
void RevisionLoader::skipDouble() { inner_->skipDouble(); }
void RevisionLoader::skipBlob() { inner_->skipBlob(); }

std::shared_ptr<RevisionLoader> RevisionLoader::objectLoader(const boost::uuids::uuid& id,
                                                             const boost::uuids::uuid& revision)
{
    if (store_) {
        return store_->objectLoader(id, revision);
    }
    return shared_from_this();
}

} // namespace Sl
