/*
 * Gives skip operations of a Loader a free-function form; each forwards to the member of the same
 * name, so the loader's own back end decides how far to move.
 */
#include "serializer/loader.h"

namespace Sl {

void skipBool(Loader& loader) { loader.skipBool(); }
void skipInt8(Loader& loader) { loader.skipInt8(); }
void skipUInt8(Loader& loader) { loader.skipUInt8(); }
void skipFloat(Loader& loader) { loader.skipFloat(); }
void skipDouble(Loader& loader) { loader.skipDouble(); }
// mode must match the writer's, because the encodings can differ in length.
void skipInt16(Loader& loader, EnumIntEncoding mode) { loader.skipInt16(mode); }
void skipUInt16(Loader& loader, EnumIntEncoding mode) { loader.skipUInt16(mode); }
void skipUInt32(Loader& loader, EnumIntEncoding mode) { loader.skipUInt32(mode); }
void skipUInt64(Loader& loader, EnumIntEncoding mode) { loader.skipUInt64(mode); }

} // namespace Sl
