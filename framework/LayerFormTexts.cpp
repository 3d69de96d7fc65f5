/*
 * Collects the help and title texts of a layer request, looking each up under a key taken from the
 * manager's resource strings.
 */
#include "framework/LayerFormTexts.h"

#include "framework/ProgWorkMgr.h"
#include "framework/common/dCollection.h"

namespace framework
{

LayerFormTexts ReadLayerFormTexts(common::dCollection& params, QvProgWorkMgr& manager,
                                  const std::string& fallbackTitle)
{
    LayerFormTexts texts;
    texts.helpTopic = params.GetValueString(manager.GetResString(102));
    texts.helpFile = params.GetValueString(manager.GetResString(136));
    texts.title = params.GetValueString(manager.GetResString(101));
    // A missing title and an empty one are treated alike; the help texts have no fallback.
    if (texts.title.empty())
        texts.title = fallbackTitle;
    return texts;
}

} // namespace framework
