#pragma once

#include "platform/com/Object.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gdb
{
class Workspace;
}
namespace platform::host
{
class Map;
}
namespace platform::ui
{
class Control;
}
namespace framework::common
{
class dCollection;
}

namespace framework
{

class ILayerForm;
class QvLayer;
class QvLayers;
class QvProgWorkMgr;
class QvUtilsGen;

/// The logic behind every layer form (the framework's "Select Layers" dialog and tools' own
/// forms): it splits a request's definitions into inputs and outputs, sizes and fills the
/// form's lists and name boxes, reacts to choices, checks typed names and, on OK, checks and
/// stores the user's choices and prepares every output (InputProcessor). Made by the layer
/// request, one per request; clients receive it but do not create it.
class clsInputProcessor : public platform::com::Object
{
  public:
    using WorkspacePtr = std::shared_ptr<platform::gdb::Workspace>;
    /// Destructive steps (deleting a dataset, emptying a table, removing a map layer) that an
    /// output manager leaves for later, so that nothing is destroyed before every output of
    /// the request has been accepted.
    using DeferredActions = std::vector<std::function<void()>>;

    clsInputProcessor();

    /// Kind of form given to init: 0 the framework's dialog, 1 a tool's own form.
    std::int16_t iInputFormType = 0;
    /// Error text of the last field check or output preparation.
    std::string sErrMsg;
    /// True while a form is being prepared; forms ignore their own events meanwhile.
    bool bLoading = false;
    /// Widths wanted for the lists and name boxes and for the labels, in twips (0 until known).
    std::int16_t iWidth = 0;
    std::int16_t iLabelWidth = 0;
    /// Set false by tools' forms when cancelled; InputProcessor leaves the last map-name check
    /// in it.
    bool bOK = false;
    /// Whether the destructive steps of each output wait for whoever writes it: a run of many
    /// steps (a batch chain) lets an old output go in the step that writes the new one, so that
    /// a step that never runs keeps its old output. Each output's steps are then held by its
    /// definition (QvLayer::ReleaseHeld) instead of being carried out on acceptance.
    bool bHoldOutputReleases = false;

    /// Every definition of the request, keyed by TagName.
    const std::shared_ptr<QvLayers>& cLayers() const noexcept { return m_layers; }
    /// The input and the output definitions, in request order.
    const std::shared_ptr<QvLayers>& cInputLayers() const noexcept { return m_inputs; }
    const std::shared_ptr<QvLayers>& cOutputLayers() const noexcept { return m_outputs; }

    /// Takes the request's definitions and parameters, splits them and computes the widths;
    /// stops silently on a failure, always ending with bLoading false.
    void init(std::shared_ptr<QvLayers> cLayersin, std::shared_ptr<common::dCollection> dParamsIn,
              QvProgWorkMgr* oNerinMgrIn, std::int16_t iFormTypeIn);
    /// Fills the lists (candidates, preselection, tooltip) and the name boxes (name, target as
    /// tooltip); stops silently on a failure.
    void FillStandardControls(ILayerForm& oForm);
    /// True when the name in txtOutputs(iIndex) is used by a map layer of other data (after
    /// telling the user). Failures go to the caller.
    bool LayerExistsInMap(int iIndex, ILayerForm& oForm);
    /// False when txtOutputs(index) holds an unusable raster name, after telling the user and
    /// correcting it.
    bool VerifyRasterName(int index, ILayerForm& oForm);
    /// False when txtOutputs(index) holds an invalid character (removed after telling the user)
    /// or is not a name, or a dataset name, one backslash and a name.
    bool VerifyOutputName(int index, ILayerForm& oForm);
    /// VerifyOutputName over every visible name box, stopping at the first false.
    bool OutputNamesOK(ILayerForm& oForm);
    /// Acceptance of the form: 0 when every choice is checked and stored and every output is
    /// prepared; 1, 5, -10 or a manager's status otherwise (after telling the user). An
    /// unexpected failure is never an acceptance: it gives 20003 with the text in sErrMsg.
    std::int16_t InputProcessor(ILayerForm& oForm);
    /// Reaction to a choice in CboInputs(index): the list's tooltip names where the chosen
    /// layer's data lie. Always 0.
    std::int16_t cboInputsMgr(int index, ILayerForm& oForm);

    // ---- Within the framework library -------------------------------------------------------

    /// Keeps the manager, its GIS helper, the configuration and the map name.
    void SetContext(QvProgWorkMgr* manager, std::string configName, std::string mapName);
    /// The title of the processor's messages ("" until init).
    const std::string& Title() const noexcept { return m_title; }
    /// Carries out the creation rule of a table output in its workspace; false (0) when the
    /// output is ready, true (-1) when it is not.
    std::int16_t OutputTableLayerMgr(WorkspacePtr& pWorkspace, QvLayer& pQvLayer,
                                     const WorkspacePtr& pSchemaWorkspace, std::string& sMsg,
                                     DeferredActions* deferred = nullptr);
    /// Carries out the creation rule of a feature-class output in a geodatabase (creating the
    /// feature dataset and a missing class); 0 when ready.
    std::int16_t OutputFeatureLayerMgr(WorkspacePtr& pWorkspace, QvLayer& pQvLayer,
                                       const WorkspacePtr& pSchemaWorkspace, std::string& sMsg,
                                       DeferredActions* deferred = nullptr);
    /// Carries out the creation rule of a shapefile output in a folder; 0 when ready.
    std::int16_t OutputShapeFileMgr(WorkspacePtr& pWorkspace, QvLayer& pQvLayer, std::string& sMsg,
                                    DeferredActions* deferred = nullptr);

    /// True when the text is shorter than 14 characters and holds no space.
    static bool IsValidRasterName(std::string_view name);
    /// True when the text is one plain path component made of letters, digits, blanks, "_" and
    /// "." (not leading), so that it can never leave the target location.
    static bool IsValidNameComponent(std::string_view name);
    /// True unless the text holds a separator or is "." or "..": a target dataset given by the
    /// configuration ("" included) that stays one folder below its location.
    static bool IsPlainTargetDataset(std::string_view name);
    /// Splits "dataset\name" (or "dataset/name"): true with both parts given back; false for a
    /// plain name; the framework error 20001 for more than one separator.
    bool GetAlternateTargetDataset(std::string_view text, std::string& name, std::string& dataset);

  private:
    /// InputProcessor's checks and stores, without telling the run how they ended.
    std::int16_t AcceptEntries(ILayerForm& oForm);
    void SplitLayers();
    bool CheckLayersSet(std::string& message, ILayerForm& oForm);
    void setcboinputs(platform::ui::Control& list, QvLayer& definition);
    std::shared_ptr<platform::host::Map> Map() const;
    std::int16_t AcceptOutputs(ILayerForm& oForm, const WorkspacePtr& schema,
                               DeferredActions& deferred);
    std::int16_t AcceptRasterOutput(QvLayer& output, DeferredActions& deferred);

    QvProgWorkMgr* m_manager = nullptr; // the request's manager outlives the processor
    std::shared_ptr<QvUtilsGen> m_utils;
    std::shared_ptr<common::dCollection> m_params;
    std::string m_mapName;
    std::string m_xmlMapName;
    std::string m_configName;
    std::string m_layerPath;
    std::string m_title;
    std::int16_t m_inputCount = 0;
    std::int16_t m_outputCount = 0;
    bool m_lastMapNameResult = false;
    std::shared_ptr<QvLayers> m_layers;
    std::shared_ptr<QvLayers> m_inputs;
    std::shared_ptr<QvLayers> m_outputs;
};

} // namespace framework
