#pragma once

#include <string>

namespace framework
{

namespace common
{
class dCollection;
}
class QvProgWorkMgr;

/// What a layer request hands a tool's own form in its parameters: the help topic, the help file
/// and the title, which is fallbackTitle when the request gives none.
struct LayerFormTexts {
    std::string helpTopic;
    std::string helpFile;
    std::string title;
};
LayerFormTexts ReadLayerFormTexts(common::dCollection& params, QvProgWorkMgr& manager,
                                  const std::string& fallbackTitle);

} // namespace framework
