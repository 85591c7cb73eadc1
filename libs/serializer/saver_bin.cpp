/*
 * Turns the requested byte order and tagging into the saver's settings and the flags byte it then
 * writes.
 */
#include "serializer/saver_bin.h"

namespace Sl {

void SaverBin::setUp(EnumByteOrder order, bool noTags)
{
    const bool hostBig = hostIsBigEndian();
    // Host order never swaps; on a little-endian host Big swaps and Little does not.
    swap_ = order != EnumByteOrder::Host && hostBig != (order == EnumByteOrder::Big);
    tags_ = !noTags;
    const bool big = order == EnumByteOrder::Big || (order == EnumByteOrder::Host && hostBig);
    flags_ = static_cast<uint8_t>((usesVarintGroupHeaders() ? StreamFlags::VarintGroupHeaders : 0)
                                  | (noTags ? 0 : StreamFlags::TypeTags) | (big ? StreamFlags::BigEndian : 0));
    writeStreamFlags();
}

} // namespace Sl
