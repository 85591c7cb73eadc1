/*
 * Stores, loads and reflects lists of curves. Both loaders write into the caller's list and differ
 * in the item they expect: a reflected curve or a plain one.
 */
#include "particle_layout_model/guide/values/curve_list.h"

#include "serializer/loader.h"
#include "serializer/saver.h"

namespace Plm::Eg {

void saveCurveList(Sl::Saver& saver, const CurveList& curves)
{
    Sl::SaverGroup group(saver, 0);
    saver.writeUInt32("num_items", static_cast<uint32_t>(curves.size()));
    for (const Refl<Plot>& curve : curves) {
        saveRefl(saver, nullptr, curve);
    }
}

void loadCurveList(Sl::Loader& loader, CurveList& curves)
{
    Sl::LoaderGroup group(loader, 0);
    // Clearing first keeps old curves from mixing with the loaded ones.
    curves.clear();
    uint32_t count = 0;
    loader.readUInt32(&count);
    for (uint32_t i = 0; i < count; ++i) {
        Refl<Plot> curve;
        loadRefl(loader, curve);
        curves.push_back(std::move(curve));
    }
}

void loadPlainCurveList(Sl::Loader& loader, CurveList& curves)
{
    Sl::LoaderGroup group(loader, 0);
    curves.clear();
    uint32_t count = 0;
    loader.readUInt32(&count);
    for (uint32_t i = 0; i < count; ++i) {
        Plot curve;
        loadPlot(loader, curve);
        curves.emplace_back(std::move(curve));
    }
}

void reflectCurveList(CurveList& curves, const CurveList& source)
{
    // Shrinking drops the surplus elements with their overrides: going from 3 curves to 1 loses
    // the last two.
    curves.resize(source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        curves[i].reflectFrom(source[i]);
    }
}

} // namespace Plm::Eg
