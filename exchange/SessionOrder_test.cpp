// The engine's copy called by a caller that holds a session on the target of its own: the rows
// are copied in that session, or the copy is refused by name and the target stays as it was.
#include "exchange/ExchangeTestFixture.h"
#include "exchange/ExchangeTypes.h"
#include "exchange/Shuttleway.h"
#include "framework/QvUtilsGen.h"
#include "platform/sys/OutputRun.h"

#include <optional>

namespace exchange
{
namespace
{

using namespace testing_support;

enum class Opener { Workspace, Editor };
enum class When { BeforeOutputLayers, AfterOutputLayers };
enum class Outcome { Copied, Refused };

struct Order {
    const char* name;
    Opener opener; // the caller's session: the workspace's own, or the host editor's
    When when;
    bool withHost;  // the engine's manager knows the host, and so its editor
    bool insideRun; // the caller runs inside an output run, as the host runs its commands
    Outcome outcome;
};

class SessionOrder : public ExchangeTest, public ::testing::WithParamInterface<Order>
{
};

// Copied: every row is in the target once the caller saves its session. Refused: the engine
// answers non-zero, says why, and once the caller discards its session the target is as it was
// before the session (or, for a session opened after the output layers, before the copy).
TEST_P(SessionOrder, RowsAreCopiedInTheCallersSessionOrTheCopyIsRefused)
{
    const Order order = GetParam();
    Bind();
    const std::string sourcePath = PathOf(gdb::WorkspaceKind::PersonalGeodatabase, "source");
    MakeSource(sourcePath, ThreeCatchments());
    const std::string targetPath = PathOf(gdb::WorkspaceKind::PersonalGeodatabase, "target");
    gdb::Workspace::Create(targetPath);

    auto& context = Shuttleway9Context::Instance();
    auto manager =
        order.withHost ? context.m_pProgWorkMgr : std::make_shared<framework::QvProgWorkMgr>();
    Shuttleway engine;
    ASSERT_TRUE(engine.init(manager, nullptr));
    auto document = platform::xml::XmlDocument::Create();
    ASSERT_TRUE(document->LoadXml("<TrnLayers><TrnLayer FromLayer=\"Catchment\" "
                                  "ToLayer=\"Catchment\"/></TrnLayers>"));
    auto layers = engine.LoadTrnLayers(document->DocumentElement());
    std::optional<platform::sys::OutputRun> run;
    if (order.insideRun)
        run.emplace();
    auto source = gdb::Workspace::Open(sourcePath);
    auto target = gdb::Workspace::Open(targetPath);
    auto editor = std::dynamic_pointer_cast<platform::host::Editor>(app().FindExtensionByCLSID(
        platform::com::ClassId::FromProgId(platform::host::Editor::kProgId)));
    ASSERT_TRUE(editor);
    std::optional<gdb::EditSession> session;
    std::string before;
    const auto open = [&] {
        before = Dump(targetPath);
        if (order.opener == Opener::Workspace)
            session.emplace(target);
        else
            editor->StartEditing(target);
    };
    ASSERT_TRUE(engine.SetInputLayers(layers, nullptr, source, 0));
    if (order.when == When::BeforeOutputLayers)
        open();
    bool copied = engine.SetOutputLayers(layers, target, 0, 0);
    std::string message;
    if (copied) {
        ASSERT_TRUE(engine.bAdditionalFieldsOk(layers));
        if (order.when == When::AfterOutputLayers)
            open();
        std::int32_t nulls = 0;
        copied = engine.CopyData(layers, manager, target, ExportNew, true, 0, message, false,
                                 nulls) == 0;
    }
    if (session)
        copied ? session->Save() : session->Discard();
    else if (editor->GetEditState() != platform::host::EditState::NotEditing)
        editor->StopEditing(copied);
    if (run) {
        if (!copied)
            run->Fail("refused");
        run->End();
    }
    source.reset();
    target.reset();
    EXPECT_EQ(copied, order.outcome == Outcome::Copied) << message;
    if (copied) {
        EXPECT_EQ(RowsBy(targetPath, "Catchment", "OIDORG").size(), 3u);
        return;
    }
    EXPECT_EQ(Dump(targetPath), before);
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.front(), order.when == When::BeforeOutputLayers
                                    ? "SetOutputLayers: The target class \"Catchment\" cannot be "
                                      "opened from " +
                                          targetPath +
                                          ": a class made in an edit session is not there for "
                                          "other openers until the session is saved; start "
                                          "editing the target after its output layers are set."
                                    : "CopyData: 3, The workspace \"" + targetPath +
                                          "\" is already being edited., lNumber=0");
}

INSTANTIATE_TEST_SUITE_P(
    Orders, SessionOrder,
    ::testing::Values(Order{"WorkspaceBeforeNoHost", Opener::Workspace, When::BeforeOutputLayers,
                            false, false, Outcome::Refused},
                      Order{"WorkspaceAfterNoHost", Opener::Workspace, When::AfterOutputLayers,
                            false, false, Outcome::Copied},
                      Order{"WorkspaceBeforeNoHostInRun", Opener::Workspace,
                            When::BeforeOutputLayers, false, true, Outcome::Copied},
                      Order{"WorkspaceAfterNoHostInRun", Opener::Workspace, When::AfterOutputLayers,
                            false, true, Outcome::Copied},
                      Order{"WorkspaceBeforeHost", Opener::Workspace, When::BeforeOutputLayers,
                            true, false, Outcome::Refused},
                      Order{"WorkspaceAfterHost", Opener::Workspace, When::AfterOutputLayers, true,
                            false, Outcome::Refused},
                      Order{"EditorBeforeHost", Opener::Editor, When::BeforeOutputLayers, true,
                            false, Outcome::Refused},
                      Order{"EditorAfterHost", Opener::Editor, When::AfterOutputLayers, true, false,
                            Outcome::Copied},
                      Order{"EditorBeforeHostInRun", Opener::Editor, When::BeforeOutputLayers, true,
                            true, Outcome::Copied},
                      Order{"EditorAfterHostInRun", Opener::Editor, When::AfterOutputLayers, true,
                            true, Outcome::Copied}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace exchange
