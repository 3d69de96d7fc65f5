#pragma once

#include <memory>
#include <string_view>

namespace framework
{
class QvProgWorkMgr;
}
namespace platform::host
{
class Application;
}

namespace basin::regression
{

/// The first steps of a click of the similar-gage and slope tools: binds the library to the
/// framework once, looks the framework extension up afresh ("Corelane is not loaded." without
/// it) and asks for the document to have been saved (the request titled savedTitle). Nothing
/// when a step stops the click; each step has then said what it has to say.
std::shared_ptr<framework::QvProgWorkMgr> BeginToolClick(platform::host::Application& app,
                                                         std::string_view savedTitle);

} // namespace basin::regression
