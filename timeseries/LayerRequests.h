#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace framework
{
class QvLayer;
class QvLayers;
class QvProgWorkMgr;
} // namespace framework
namespace platform::gdb
{
class FeatureClass;
class Table;
} // namespace platform::gdb
namespace platform::host
{
class MapDocument;
}

namespace timeseries
{

/// Sends a command's layer request with the six request parameters every command of the library
/// passes: the caption as title, the library's help file, the help topic of the configuration's
/// function (the caption when it gives none), the verify flag, the focus map's element name and
/// the library's configuration name. Returns the resolved layers, or none when the user
/// cancelled or the request failed (`errorText` then holds the error's text form, "" for a
/// cancel). `helpTopic` receives the topic sent.
std::shared_ptr<framework::QvLayers>
RequestLayers(framework::QvProgWorkMgr& progMgr, const platform::host::MapDocument* document,
              framework::QvLayers& request, const std::string& caption,
              const std::string& functionName, std::int16_t verify, std::string& helpTopic,
              std::string& errorText);

/// The feature class of a definition (its map layer's); none without one.
std::shared_ptr<platform::gdb::FeatureClass> FeatureClassOf(framework::QvProgWorkMgr& progMgr,
                                                            framework::QvLayer* definition);
/// The table of a definition (a geodatabase table or a map's stand-alone table); none without.
std::shared_ptr<platform::gdb::Table> TableOf(framework::QvProgWorkMgr& progMgr,
                                              framework::QvLayer* definition);

} // namespace timeseries
