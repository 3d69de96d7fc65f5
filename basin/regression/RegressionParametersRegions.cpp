#include "basin/regression/RegressionParametersRegions.h"

namespace basin::regression
{

RegionAreas FoldSmallRegions(RegionAreas areas, double watershedArea, double threshold)
{
    if (areas.size() < 2 || !(watershedArea > 0))
        return areas;
    // A running maximum from 0: a region met while it is still 0 is taken, a later one only
    // when strictly greater.
    std::size_t largest = 0;
    double maximum = 0;
    std::vector<std::size_t> small;
    for (std::size_t i = 0; i < areas.size(); ++i) {
        if (maximum == 0 || areas[i].second > maximum) {
            largest = i;
            maximum = areas[i].second;
        }
        if (areas[i].second / watershedArea < threshold)
            small.push_back(i);
    }
    double gathered = areas[largest].second;
    std::vector<bool> folded(areas.size(), false);
    bool anyFolded = false;
    for (const std::size_t i : small)
        if (i != largest) {
            gathered += areas[i].second;
            folded[i] = anyFolded = true;
        }
    if (!anyFolded)
        return areas;
    RegionAreas result;
    for (std::size_t i = 0; i < areas.size(); ++i)
        if (!folded[i] && i != largest)
            result.push_back(areas[i]);
    // The largest region's entry is written anew with the gathered area, which puts it last.
    result.push_back({areas[largest].first, gathered});
    return result;
}

} // namespace basin::regression
