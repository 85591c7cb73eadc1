/*
 * Decodes the leading flags byte into the switches that later reads go by.
 */
#include "serializer/loader_bin.h"

namespace Sl {

void LoaderBin::readStreamFlags()
{
    readRaw(&flags_, 1);
    // True when exactly one of stream and host is big-endian.
    swap_ = ((flags_ & StreamFlags::BigEndian) != 0) != hostIsBigEndian();
    tags_ = (flags_ & StreamFlags::TypeTags) != 0;
    varintHeaders_ = (flags_ & StreamFlags::VarintGroupHeaders) != 0;
}

} // namespace Sl
