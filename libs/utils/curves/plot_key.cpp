/*
 * Picks the setter by the key's dynamic class, not its type code; other classes stay unchanged.
 */
#include "utils/curves/plot_key.h"

void setKeyValue(PlotKey& key, float value)
{
    if (auto* single = dynamic_cast<PlotKeyNonBroken*>(&key)) {
        single->setValue(value);
    } else if (auto* broken = dynamic_cast<PlotKeyBroken*>(&key)) {
        broken->setInValue(value);
        broken->setOutValue(value);
    }
}
