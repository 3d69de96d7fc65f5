// A transfer layer the copy cannot take stops the run, naming the layer and the reason, and the
// target keeps nothing of the run; only a layer whose missing source the user chose to skip is
// left out of a run that succeeds.
#include "exchange/ExchangeTestFixture.h"
#include "exchange/ExchangeTypes.h"
#include "exchange/Shuttleway.h"
#include "framework/QvUtilsGen.h"
#include "platform/host/Layer.h"
#include "platform/sys/OutputRun.h"
#include "platform/ui/MsgBox.h"

#include <functional>

namespace exchange
{
namespace
{

using namespace testing_support;
namespace ui = platform::ui;

// Gives the test a source with three catchments and an empty target whose workspace kind is the
// test parameter.
class LeftOutLayer : public ExchangeTest, public ::testing::WithParamInterface<gdb::WorkspaceKind>
{
  protected:
    void SetUp() override
    {
        ExchangeTest::SetUp();
        Bind();
        m_source = PathOf(gdb::WorkspaceKind::PersonalGeodatabase, "source");
        MakeSource(m_source, ThreeCatchments());
        m_target = PathOf(GetParam(), "target");
        // An empty path means this kind has no server to test on. The skip returns from here, so
        // Create is not called with an empty path and the test body does not run.
        if (m_target.empty())
            GTEST_SKIP() << "no test database server";
        gdb::Workspace::Create(m_target);
    }

    std::string m_source, m_target;
};

// The cases share one target. The three failing ones come first and must leave it unchanged; the
// succeeding one comes last, because it leaves rows behind.
TEST_P(LeftOutLayer, StopsTheRunNamingTheLayerUnlessTheUserSkippedIt)
{
    struct Case {
        const char* what;
        std::string layers;
        // Damages the loaded layers after the setup calls have accepted them, so that CopyData
        // itself has to notice the fault.
        std::function<void(TrnLayers&)> spoil;
        std::string error; // "" for a run that succeeds
    };
    // Gives null for an unknown name, and the spoil functions use the result unchecked, so the
    // name must equal a FromLayer of the same case.
    const auto named = [](TrnLayers& layers, const std::string& name) {
        for (const auto& layer : layers)
            if (layer->FromLayer == name)
                return layer;
        return std::shared_ptr<TrnLayer>();
    };
    // The expected messages quote the workspace's own PathName, so it is read back here instead of
    // using m_target.
    const std::string path = gdb::Workspace::Open(m_target)->PathName();
    const Case cases[] = {
        {"a feature class without its target",
         "<TrnLayer FromLayer=\"DrainageLine\" ToLayer=\"DrainageLine\"/>"
         "<TrnLayer FromLayer=\"Catchment\" ToLayer=\"Catchment\"/>",
         [&](TrnLayers& layers) { named(layers, "Catchment")->pToTable = nullptr; },
         "The layer Catchment cannot be copied to Catchment: its target feature class is not "
         "found in " +
             path + "."},
        {"a table without its target",
         "<TrnLayer FromLayer=\"Catchment\" ToLayer=\"Catchment\"/>"
         "<TrnLayer FromLayer=\"Gages\" ToLayer=\"Gages\"/>",
         [&](TrnLayers& layers) { named(layers, "Gages")->pToTable = nullptr; },
         "The layer Gages cannot be copied to Gages: its target table is not found in " + path +
             "."},
        {"a source layer no longer valid",
         "<TrnLayer FromLayer=\"Catchment\" ToLayer=\"Catchment\"/>"
         "<TrnLayer FromLayer=\"DrainageLine\" ToLayer=\"DrainageLine\"/>",
         [&](TrnLayers& layers) { named(layers, "DrainageLine")->pFromLayer()->SetValid(false); },
         "The layer DrainageLine cannot be copied to DrainageLine: its source layer is not "
         "valid."},
        {"a missing source the user chose to skip",
         "<TrnLayer FromLayer=\"Missing\" ToLayer=\"Missing\"/>"
         "<TrnLayer FromLayer=\"Catchment\" ToLayer=\"Catchment\"/>",
         [](TrnLayers&) {}, ""},
    };
    auto& context = Shuttleway9Context::Instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before the layers are bound, so the comparison at the end covers what
        // SetOutputLayers does to the target as well as what CopyData does.
        const std::string before = Dump(m_target);
        std::string message;
        std::int32_t result = 0;
        {
            // Declared first in the block and so destroyed last, after the engine, the layers and
            // the workspaces; the target is dumped again once the block is left.
            platform::sys::OutputRun run;
            Shuttleway engine;
            ASSERT_TRUE(engine.init(context.m_pProgWorkMgr, nullptr));
            auto document = platform::xml::XmlDocument::Create();
            ASSERT_TRUE(document->LoadXml("<TrnLayers>" + c.layers + "</TrnLayers>"));
            auto layers = engine.LoadTrnLayers(document->DocumentElement());
            // A copy is passed, so m_source stays the same for the next case.
            std::string fromPath = m_source;
            auto source = context.m_pUtils->OpenVectorWorkSpace(fromPath);
            auto target = gdb::Workspace::Create(m_target);
            ASSERT_TRUE(source && target);
            ui().ClearRecord();
            // The answer has to be waiting before the layers are bound, since the question about
            // the missing source comes up during setup.
            if (c.error.empty())
                ui().AnswerMessageBox(ui::kYes); // skip the missing source
            ASSERT_TRUE(engine.SetInputLayers(layers, nullptr, source, 0));
            ASSERT_TRUE(engine.SetOutputLayers(layers, target, 0, 0));
            ASSERT_TRUE(engine.bAdditionalFieldsOk(layers));
            c.spoil(*layers);
            // Drops what the setup showed, so that the first message read below comes from
            // CopyData or the end of the run.
            ui().ClearRecord();
            std::int32_t nulls = 0;
            result = engine.CopyData(layers, context.m_pProgWorkMgr, target, ExportNew, true, 0,
                                     message, true, nulls);
            // CopyData reports failure by its result, so the run has to be told before it ends.
            if (result != 0)
                run.Fail(message);
            run.End();
        }
        if (c.error.empty()) {
            EXPECT_EQ(result, 0) << message;
            // Rows are keyed by OIDORG, so 3 means three different source rows arrived, with none
            // left over from the failing cases.
            EXPECT_EQ(RowsBy(m_target, "Catchment", "OIDORG").size(), 3u);
            continue;
        }
        EXPECT_EQ(result, -1);
        // The prefix is ten characters long, counting the colon and the space; the reason follows
        // it.
        EXPECT_EQ(message.substr(0, 10), "CopyData: ");
        EXPECT_NE(message.find(c.error), std::string::npos) << message;
        const auto messages = Messages();
        ASSERT_FALSE(messages.empty());
        EXPECT_NE(messages.front().find(c.error), std::string::npos) << messages.front();
        EXPECT_EQ(Dump(m_target), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, LeftOutLayer,
                         ::testing::Values(gdb::WorkspaceKind::PersonalGeodatabase,
                                           gdb::WorkspaceKind::MultiUserDatabase));

} // namespace
} // namespace exchange
