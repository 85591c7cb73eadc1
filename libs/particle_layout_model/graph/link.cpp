/*
 * Stores a link as two nested connector references; both carry the same layout, so swapping the
 * two reads would silently reverse the link.
 */
#include "particle_layout_model/graph/link.h"

#include "serializer/loader.h"
#include "serializer/saver.h"

namespace Plm {

void saveLink(const char* name, Sl::Saver& saver, const Link& link)
{
    Sl::SaverGroup group(name, saver, 0);
    saveConnectorRef("output", saver, link.output);
    saveConnectorRef("input", saver, link.input);
}

void loadLink(Sl::Loader& loader, Link& link)
{
    Sl::LoaderGroup group(loader, 0);
    loadConnectorRef(loader, link.output);
    loadConnectorRef(loader, link.input);
}

} // namespace Plm
