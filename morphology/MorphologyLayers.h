#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace framework
{
class clsInputProcessor;
class ILayerForm;
class QvLayer;
class QvLayers;
class QvProgWorkMgr;
} // namespace framework
namespace framework::common
{
class dCollection;
}
namespace platform::gdb
{
class Table;
}
namespace tools::watershed::modWatershed
{
class RunEdits;
}

/// The layer requests of the morphology commands and what their wrappers and workers share
/// around them.
namespace morphology::MorphologyLayers
{

/// The layer request with the command's dialog as user form: the ten lists, the title, the
/// library's help file, the help topic, verify flag "0", the focus map's element name and the
/// configuration name.
std::shared_ptr<framework::common::dCollection>
Request(framework::QvProgWorkMgr& manager, const std::vector<std::string>& lists,
        const std::string& title, const std::string& helpTopic,
        const std::vector<std::string>& fieldDefinitions,
        const std::shared_ptr<framework::ILayerForm>& form);

/// A click on a dialog's layer list, passed to the processor unless it is filling the lists; a
/// failure is shown as "<number>, <description>" and the dialog stays open.
void PassListClick(framework::clsInputProcessor* processor, int index, framework::ILayerForm& form);

/// Whether a request's result holds no layers but an error that is not a cancel (the dialog
/// refused the layers chosen).
bool RefusedWithError(framework::common::dCollection& result);

/// The layers of a request's result; without them the error of key "1" becomes the library's
/// last framework error and, unless it is a cancel, its text form, a blank and "Problem with
/// input themes.  Operation cancelled!" are shown under the title.
std::shared_ptr<framework::QvLayers> LayersOf(framework::common::dCollection& result,
                                              const std::string& title);

/// A wrapper's own failure: the last framework error's text form (nothing for a cancel), else
/// "<number>, <description>", under the title; returns the error's number.
std::int32_t ReportWrapperFailure(std::exception_ptr error, const std::string& title);

/// "Layer<n>=<TagName>" and the layer's text form, for every layer of the request.
std::string Listing(const framework::QvLayers& layers);

/// The slicing settings a run divides by, checked before anything is done: a count of at least
/// 1, or an increment above 0.
void CheckSliceSettings(bool byCount, std::int64_t count, double increment,
                        const std::function<void(const std::string&)>& fail);

/// The table of a table definition, opened on the run's object of its workspace.
std::shared_ptr<platform::gdb::Table> WritableTable(tools::watershed::modWatershed::RunEdits& edits,
                                                    const framework::QvLayer& definition);

} // namespace morphology::MorphologyLayers
