/*
 * Ties a group to a scope: construction opens it on the saver, destruction closes it, so groups
 * nest properly.
 */
#include "serializer/saver.h"

namespace Sl {

SaverGroup::SaverGroup(Saver& saver, uint32_t version)
    : saver_(saver)
{
    saver_.beginGroup(nullptr, version);
}

SaverGroup::SaverGroup(const char* name, Saver& saver, uint32_t version)
    : saver_(saver)
{
    saver_.beginGroup(name, version);
}

SaverGroup::~SaverGroup() noexcept
{
    saver_.endGroup();
}

} // namespace Sl
