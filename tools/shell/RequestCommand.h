#pragma once

#include "tools/shell/QuellithCommand.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace framework
{
class QvLayers;
class QvProgWorkMgr;
} // namespace framework

namespace tools::shell
{

/// The ten comma lists of a command's layer request, in request order, and the field
/// definitions it sends.
struct LayerRequest {
    std::string tags, inputs, creation, layerTypes, shapeTypes, featureTypes, allowNull, names,
        descriptions, aliases;
    std::vector<std::string> fieldDefinitions;
};

/// The texts of a command's driver: the title of its request and message boxes, the source and
/// text of the error raised when the request gives nothing back, and the closing texts.
struct DriverTexts {
    std::string title;
    std::string errorSource;
    std::string success;
    std::string failure;
    std::string noResultText = "Problem with input themes.  Operation cancelled!";
};

/// The frame of the commands that send one layer request and hand its layers to a worker: the
/// command getters, the creation and click handlers of the shell, and the standard driver. The
/// driver sends the layer request, hands the layers to the command's worker and shows the
/// closing text of the worker's status (none for a cancel, 20000). A worker reports its own
/// errors and returns 0, 1 (output grid not made permanent), 20000 or the number of the error
/// that stopped it. A command without a worker (data management) ends once the request gave
/// its layers.
class RequestCommand : public QuellithCommand
{
  public:
    std::int32_t HelpContextID() override { return HelpContext(); }

    /// The shell's click, with the refusal of the page layout titled with the command's caption.
    void OnClick() override;

    /// The driver; silent suppresses only the closing texts.
    void Driver(bool silent);

  protected:
    virtual std::int32_t HelpContext() const = 0;
    virtual LayerRequest Request() const = 0;
    virtual DriverTexts Texts() const = 0;
    virtual std::int32_t Worker(framework::QvProgWorkMgr& manager,
                                const std::shared_ptr<framework::QvLayers>& layers,
                                const std::string& title) = 0;
    /// Called by the driver's error handler before it reports (the adjoint catchments first
    /// say "error").
    virtual void BeforeDriverErrorReport() {}
    /// Whether the command has a worker; without one the driver ends, silently, once the
    /// request gave its layers.
    virtual bool HasWorker() const { return true; }
    /// The text shown when the worker returned 0: the command's success text unless the run
    /// made one of its own (the batch delineations' counts).
    virtual std::string SuccessText(const DriverTexts& texts) const { return texts.success; }
    /// The command's own layer form, shown by the framework instead of its "Select Layers"
    /// dialog (the request then goes through GetQvLayersByWrapper1 with a new, empty collection
    /// of form parameters); nothing for the framework's dialog.
    virtual platform::com::ObjectPtr UserForm() { return nullptr; }

    void Run() override { Driver(false); }
};

/// Sends a command's layer request: the ten lists, the texts' title, the library's help file,
/// the command's help topic, the verify flag ("1" always shows the dialog, "0" only while a layer
/// or field is unresolved), the focus map's element name and the library's configuration; through
/// the command's own layer form when one is given. Gives the resolved layers, or nothing after
/// telling why (the returned error's text form, a blank and "Problem with input themes.
/// Operation cancelled!" titled with the title; nothing for a cancel). A request that gives
/// nothing back raises 20001 with the texts' error source: the caller's handler shows it.
std::shared_ptr<framework::QvLayers>
RequestLayers(QuellithCommand& command, const LayerRequest& request, const DriverTexts& texts,
              const std::string& verify = "1", const platform::com::ObjectPtr& userForm = {});

/// A driver's handler: the library's current framework error in its text form (nothing for a
/// cancel), else "<number>, <description>" of the error in flight, titled with title; the
/// current error is forgotten.
void ReportDriverError(std::exception_ptr error, const std::string& title);

} // namespace tools::shell
