// The lumps a shadow map's work reads, gathered through a filter: one bucket per shadow map and
// kind (the receivers a map's slice shades, the casters that throw shadows into it). A bucket
// holds the volume the filter tests against, for the casters the light's direction they are
// swept along, and the lumps that passed. The filters are QV::Light's (Light.h).
#pragma once

#include "engine/scene/ModelDraw.h"

#include <cstdint>
#include <vector>

namespace QV {

class Lump;

template <class Filter>
struct LumpBucket {
    CullVolume volume{};
    float lightValues[3] = {}; // caster buckets: the sweep vector of their filter
    std::vector<Lump*> lumps;
};

// Empties the bucket's lumps and appends each candidate the filter takes (bit 0 of the filter's
// answer rejects).
template <class Filter>
void qv_LumpBucket_Fill(LumpBucket<Filter>& bucket, const std::vector<Lump*>& candidates)
{
    bucket.lumps.clear();
    for (Lump* lump : candidates)
        if (lump && !(Filter::Test(bucket.volume, bucket.lightValues, *lump) & 0x1u)) bucket.lumps.push_back(lump);
}

} // namespace QV
