#pragma once

#include "platform/com/LibraryContext.h"
#include "platform/ui/Forms.h"

#include <cstdint>
#include <memory>
#include <string>

namespace framework
{
class QvProgWorkMgr;
class QvUtilsGen;
} // namespace framework

namespace exchange
{

/// The library-wide state of the deliverable Shuttleway9 (the module modConst): the framework
/// binding, the names of the identifier fields of the last exchange or preparation, and the flags
/// through which the batch commands drive the step commands. Tests call Reset() in SetUp().
class Shuttleway9Context : public platform::com::LibraryContext<Shuttleway9Context>
{
    friend class platform::com::LibraryContext<Shuttleway9Context>;

  public:
    /// The framework extension; nothing until initApp found it.
    std::shared_ptr<framework::QvProgWorkMgr> m_pProgWorkMgr;
    /// The framework's shared GIS helper (pUtils of the extension), set with it.
    std::shared_ptr<framework::QvUtilsGen> m_pUtils;
    /// The library's folder, ending in one separator.
    std::string m_sAppPath;
    /// The configuration name LoadXml returned; every configuration request passes it.
    std::string m_sConfigName;
    /// m_sAppPath followed by the configuration's help file name.
    std::string m_sHelpFile;
    /// The framework is bound; commands call initApp only while it is false.
    bool m_bLoaded = false;
    /// Set at the start of every initApp call and never reset.
    bool m_bInitAppCalled = false;
    /// A batch command runs: the step commands skip their dialogs and success messages.
    bool m_bBatchMode = false;
    /// The step of the running batch succeeded so far.
    bool m_bStepOk = false;
    /// Rows with an empty identifier the last copy of a step command left out.
    std::int32_t m_lNullIDCnt = 0;
    /// The message text the step commands hand to the copy.
    std::string m_sCopyMsg;
    /// The unique-identifier field, the field of the source identifier, the cross-reference table.
    std::string m_sUniqueIDField = "NERINID";
    std::string m_sUniqueIDFieldOrg = "NERINIDORG";
    std::string m_sXRefTableName = "NERINIDXREF";
    /// The last identifier value the identifier update looked at.
    std::string m_sScratch;
    /// The library's dialogs, one instance of each.
    platform::ui::Forms forms;

    /// The library's own GIS helper, made on first use (the dialogs' browsing uses it).
    framework::QvUtilsGen& OwnUtils();

  private:
    Shuttleway9Context() = default;
    std::shared_ptr<framework::QvUtilsGen> m_ownUtils;
};

} // namespace exchange
