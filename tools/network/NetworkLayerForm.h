#pragma once

#include "platform/network/EnumNetEID.h"
#include "platform/network/NetworkCodes.h"
#include "platform/ui/CommandButton.h"
#include "platform/ui/Form.h"
#include "platform/ui/Frame.h"
#include "platform/ui/ListBox.h"

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::gdb
{
class Cursor;
class FeatureClass;
class Row;
} // namespace platform::gdb
namespace platform::host
{
class Application;
class Layer;
} // namespace platform::host
namespace platform::network
{
class GeometricNetwork;
class NetworkWorkspace;
} // namespace platform::network

namespace tools::network
{

/// What the forms over the current network's layers share (the flow-direction forms, the
/// downstream lengths): the list of the focus map's layers of the network's edge (or junction)
/// classes ("Select All", "Help", "Cancel"), and the worker's frame that OK runs.
/// The frame starts editing the network's workspace through the host's editor, opens one edit
/// operation, walks the features of each picked layer (its selection, or all of it when it has
/// none) with the progress bar and Esc, and ends: on success it stops the operation (saving a
/// session it started) and puts each layer's selection back; on failure it shows the error,
/// aborts the operation and discards only a session it started. It always refreshes the view,
/// hides the progress bar and unloads the form.
class NetworkLayerForm : public platform::ui::Form
{
  public:
    /// Set by the command before the form is shown.
    std::shared_ptr<platform::host::Application> m_pApp;
    std::shared_ptr<platform::network::GeometricNetwork> m_pGN;
    std::string m_sHelpFileName;
    std::string m_sHelpTopic;

    platform::ui::Frame fraLayers{*this, "fraLayers", {120, 60, 3615, 2775}};
    platform::ui::ListBox lboLayers{*this, "lboLayers", {240, 300, 3375, 1980}};
    platform::ui::CommandButton cmdSelAll{*this, "cmdSelAll", {1260, 2340, 1095, 375}};
    platform::ui::CommandButton cmdOK{*this, "cmdOK", {120, 2940, 1095, 375}};
    platform::ui::CommandButton cmdHelp{*this, "cmdHelp", {1380, 2940, 1095, 375}};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel", {2640, 2940, 1095, 375}};

  protected:
    /// The texts of one of the two commands.
    struct Texts {
        std::string noLayer;  ///< OK without a picked layer
        std::string success;  ///< after the worker's 0
        std::string failure;  ///< after any other result but 20000
        std::string source;   ///< of the worker's errors
        std::string progress; ///< "<progress> <n>.. Hit Esc to Cancel"
        std::string progressStart = "Assigning flow direction"; ///< before the first feature
        std::string operationName = "";                         ///< of the run's edit operation
        /// The classes whose layers are listed, in this order; the features' elements of this
        /// kind reach Feature.
        std::vector<platform::network::FeatureType> listed = {
            platform::network::FeatureType::SimpleEdge,
            platform::network::FeatureType::ComplexEdge};
        platform::network::ElementType elements = platform::network::ElementType::Edge;
    };
    NetworkLayerForm(std::string name, std::string caption, Texts texts);
    /// The texts, for a form that serves two commands to pick its own before it is shown.
    Texts& FormTexts() { return m_texts; }

    /// A picked layer that takes part in the run.
    struct LayerRun {
        std::shared_ptr<platform::host::Layer> layer;
        std::shared_ptr<platform::gdb::FeatureClass> featureClass; ///< from the edited workspace
    };

    /// Before editing starts: the store command adds its field here. Returns false to leave
    /// the layer out of the run.
    virtual bool PrepareLayer(LayerRun& layer) = 0;
    /// Whether the layer's features are written (an update cursor) or only read.
    virtual bool WritesFeatures() const = 0;
    /// Once editing runs, before the first layer (the set command reads its choices).
    virtual void BeforeLayers() {}
    /// After the last layer, once the run's edits are in place.
    virtual void Completed() {}
    /// One feature of a picked layer, with its elements (of Texts::elements) in the current
    /// network.
    virtual void Feature(const LayerRun& layer, platform::gdb::Row& feature,
                         platform::network::EnumNetEID& edges, platform::gdb::Cursor& cursor) = 0;

    /// The network workspace of the current network, observing what the run edits.
    platform::network::NetworkWorkspace& Networks() { return *m_networks; }
    /// The worker: 0, 20000 or the number of the error it has shown.
    std::int32_t RunWorker();
    /// Raises the library's framework error from the worker's source.
    [[noreturn]] void Raise(std::int32_t number, const std::string& text) const;
    void Say(const std::string& text) const;
    /// Tells the user an error of the worker (a framework error left pending, or the one in
    /// flight) and ends the command's run with it: failed, or cancelled by Esc.
    void ReportError(std::exception_ptr error) const;

    virtual void Form_Load();

  private:
    void cmdOK_Click();
    /// The map layer each entry of lboLayers was listed for.
    std::vector<std::shared_ptr<platform::host::Layer>> m_entryLayers;
    std::shared_ptr<platform::network::NetworkWorkspace> m_networks;
    Texts m_texts;
};

} // namespace tools::network
