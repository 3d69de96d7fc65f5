#pragma once

#include "exchange/TrnLayer.h"
#include "platform/com/Object.h"
#include "platform/xml/XmlNode.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace framework
{
class QvField;
class QvFields;
class QvLayer;
class QvLayers;
class QvProgWorkMgr;
class QvUtilsGen;
} // namespace framework
namespace framework::common
{
class dCollection;
}
namespace platform::gdb
{
class FeatureClass;
class Table;
class Workspace;
} // namespace platform::gdb
namespace platform::host
{
class Editor;
class Map;
class StatusBar;
class StepProgressor;
} // namespace platform::host

namespace exchange
{

/// The exchange engine: reads a run's parameters from the configuration, resolves the sources
/// and targets of the transfer layers, copies their rows by operation type with the row states,
/// and cross-references and rewrites the identifiers of the copied rows. The commands make one
/// per run. Its editing joins a session the host's editor already runs on the target (the
/// command's run): its periodic saves then become edit operations of that session.
class IdentifierRun;

class Shuttleway : public platform::com::Object
{
  public:
    using WorkspacePtr = std::shared_ptr<platform::gdb::Workspace>;
    using ManagerPtr = std::shared_ptr<framework::QvProgWorkMgr>;

    std::shared_ptr<platform::host::Map> pMap;
    /// The step an operation has reached; error reports show it.
    std::int16_t m_iStep = 0;

    /// The framework manager; the library's when none was set.
    ManagerPtr pProgMgr();
    void SetpProgMgr(ManagerPtr manager) { m_progMgr = std::move(manager); }
    std::shared_ptr<framework::QvUtilsGen> pUtils();
    void SetpUtils(std::shared_ptr<framework::QvUtilsGen> utils) { m_utils = std::move(utils); }

    bool init(const ManagerPtr& pQvProgMgr, std::shared_ptr<platform::host::Map> pMapIn);

    // ---- Parameters from the configuration (Shuttleway_Params.cpp) ------------------------
    bool GetIEParams(framework::common::dCollection& dParams);
    std::shared_ptr<TrnLayers> LoadTrnLayers(const platform::xml::XmlNode& pNodeLayers);
    std::shared_ptr<TrnLayer> LoadTrnLayer(const platform::xml::XmlNode& pNodeLayer);

    // ---- Layer set-up (Shuttleway_Setup.cpp) ----------------------------------------------
    bool SetInputLayers(const std::shared_ptr<TrnLayers>& cTrnLayers,
                        const std::shared_ptr<platform::host::Map>& pMapIn,
                        const WorkspacePtr& pWorkspace, std::int16_t iAdd2Map = 1,
                        std::string* sMsg = nullptr);
    bool SetOutputLayers(const std::shared_ptr<TrnLayers>& cTrnLayers,
                         const WorkspacePtr& pWorkspace, std::int16_t iRemoveRecs = 1,
                         std::int16_t iAdd2Map = 2);
    std::shared_ptr<framework::QvField> GetQvFieldURD() const;
    std::shared_ptr<framework::QvField> GetQvFieldOIDORG() const;
    std::shared_ptr<framework::QvField> GetQvFieldNIDORG() const;
    bool bAdditionalFieldsOk(const std::shared_ptr<TrnLayers>& pTrnLayers,
                             ManagerPtr* pQvProgMgr = nullptr);
    bool RegisterDataset(const ManagerPtr& pQvProgMgr,
                         const std::shared_ptr<TrnLayers>& cTrnLayers);
    WorkspacePtr GetWorkspaceFromTrnLayers(const std::shared_ptr<TrnLayers>& cTrnLayers) const;
    std::int16_t RemoveExcludedFields(TrnLayer& pTrnLayer,
                                      framework::TrnFields& cTrnFieldsFC) const;
    /// Starts editing the workspace with an edit operation; a session the editor already runs on
    /// it is joined (only the operation is started).
    bool StartEditor(platform::host::Editor* pEditor, const WorkspacePtr& pWorkspace);
    /// Stops the edit operation ("Editor stopped.") and, unless the session was joined, editing.
    void StopEditor(platform::host::Editor* pEditor, const WorkspacePtr& pWorkspace,
                    bool bSaveEdit);
    void StartWorkspaceEditing(const WorkspacePtr& pWorkspace, bool bAllowUndo = true);
    void StopWorkspaceEditing(const WorkspacePtr& pWorkspace, bool bSave = true);
    /// The target feature class of a transfer (Shuttleway_FeatureClass.cpp).
    std::shared_ptr<platform::gdb::FeatureClass>
    CopyFeatureClass(const platform::gdb::FeatureClass& pFeatureClass,
                     const WorkspacePtr& pWorkspace, bool& bExist,
                     const framework::common::dCollection* dParams);

    // ---- Row copy (Shuttleway_Copy.cpp) ---------------------------------------------------
    /// 0 when the copy ran to its end, -1 when it ended early (a Cancel, Esc, a key field
    /// error, an error); bCancelled tells a cancel from a failure.
    std::int32_t CopyData(const std::shared_ptr<TrnLayers>& pTrnLayers, ManagerPtr pQvProgMgr,
                          const WorkspacePtr& pWorkspace, std::int32_t IsDoneValue,
                          bool bCopyNerinID, std::int16_t iRemoveRecs, std::string& sMsg,
                          bool bUseWorkspaceEdit, std::int32_t& lNullNIDCnt);
    void ShowMsg(std::string_view strMsg);
    platform::host::StepProgressor* ProgressBarInit(platform::host::StatusBar* pStatusBar,
                                                    std::int32_t nMaxValue,
                                                    std::int32_t nMinValue = 0,
                                                    std::int32_t Step = 1,
                                                    std::string_view sMsg = "StartOperation...");
    void ProgressBarTerminate(platform::host::StepProgressor* pPro);
    /// Whether the last early end of CopyData, DoUniqueIDXRef or DoUniqueIDUpdate was a cancel.
    bool Cancelled() const noexcept { return m_cancelled; }

    // ---- Identifiers (Shuttleway_XRef.cpp, Shuttleway_Update.cpp) -------------------------
    bool DataPreperation(const ManagerPtr& pQvProgMgr, WorkspacePtr& pWorkspace,
                         std::shared_ptr<framework::QvLayers>& pQvLayers,
                         std::shared_ptr<framework::QvLayer>& pQvLayerUIDXRef,
                         std::shared_ptr<framework::QvFields>& pQvFieldsUpdate,
                         std::int16_t& iRemoveRecs);
    std::int16_t DoUniqueIDXRef(const ManagerPtr& pQvProgMgr);
    std::int16_t DoUniqueIDUpdate(const ManagerPtr& pQvProgMgr, std::string* sMsg = nullptr);

  private:
    friend class IdentifierRun;
    ManagerPtr m_progMgr;
    std::shared_ptr<framework::QvUtilsGen> m_utils;
    bool m_joinedSession = false;
    bool m_cancelled = false;
};

} // namespace exchange
