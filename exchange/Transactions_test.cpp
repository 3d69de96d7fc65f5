// A run that stops part-way keeps nothing: the target (datasets, schemas, rows, states,
// cross-reference and identifier tables) is as it was before, on each kind of geodatabase.
#include "exchange/ExchangeTestFixture.h"
#include "exchange/ExchangeTypes.h"
#include "exchange/Shuttleway.h"
#include "framework/QvUtilsGen.h"
#include "platform/gdb/WorkspaceSql.h"
#include "platform/sys/OutputRun.h"
#include "platform/ui/FormScript.h"
#include "platform/ui/MsgBox.h"

#include <sstream>

namespace exchange
{
namespace
{

using namespace testing_support;
namespace ui = platform::ui;

class Transactions : public ExchangeTest, public ::testing::WithParamInterface<gdb::WorkspaceKind>
{
  protected:
    void SetUp() override
    {
        ExchangeTest::SetUp();
        Bind();
        m_source = PathOf(gdb::WorkspaceKind::PersonalGeodatabase, "source");
        MakeSource(m_source, ThreeCatchments());
        m_target = PathOf(GetParam(), "target");
        if (m_target.empty())
            GTEST_SKIP() << "no test database server";
        gdb::Workspace::Create(m_target);
    }

    void Configure(const std::string& layers, const std::string& xrefLayers = {})
    {
        SetFunction("FCExport", "<QvFunction TagName=\"FCExport\" Name=\"FCExport\">"
                                "<FromWorkspace>" +
                                    m_source +
                                    "</FromWorkspace>"
                                    "<ToWorkspace>" +
                                    m_target +
                                    "</ToWorkspace>"
                                    "<RemoveRecs>1</RemoveRecs><CopyUniqueID>0</CopyUniqueID>"
                                    "<Add2Map>0</Add2Map><TrnLayers>" +
                                    layers + "</TrnLayers></QvFunction>");
        SetFunction("UniqueIDXRef", "<QvFunction TagName=\"UniqueIDXRef\" Name=\"UniqueIDXRef\">"
                                    "<Workspace>" +
                                        m_target +
                                        "</Workspace>"
                                        "<RemoveRecs>1</RemoveRecs><QvLayers>" +
                                        xrefLayers + "</QvLayers></QvFunction>");
    }

    static std::string Layer(const std::string& name, const std::string& more = {})
    {
        return "<TrnLayer FromLayer=\"" + name + "\" ToLayer=\"" + name + "\" " + more + "/>";
    }

    /// A first exchange the runs below start from: rows, states, identifier tables and pairs.
    void EarlierExchange()
    {
        Configure(Layer("Catchment"), "<QvLayer TagName=\"Catchment\" Name=\"Catchment\"/>");
        Run("Shuttleway9.QvSWYDoExport", true);
        ASSERT_EQ(Messages(),
                  std::vector<std::string>{"Export GeoDataset operation successfully completed."});
    }

    void Run(const std::string& command, bool confirm)
    {
        ui().ClearRecord();
        if (confirm)
            ui().WhenFormShows("frmBrowseLocation").Press("cmdOK");
        app().ExecuteCommand(command);
    }

    /// The dump of the target as a stopped run must leave it. A multi-user database's counters
    /// are raised on a connection of their own, committed at once so that no two processes ever
    /// share an identifier: what a stopped run reserved there is a gap, not kept data.
    std::string TargetState()
    {
        std::string dump = Dump(m_target);
        if (GetParam() != gdb::WorkspaceKind::MultiUserDatabase)
            return dump;
        std::string kept;
        std::istringstream lines(dump);
        bool counters = false;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("10:", 0) == 0 || line.rfind("5:", 0) == 0)
                counters = line == "10:NERINIDTABLE";
            if (counters && line.find("|OTHERS|") != std::string::npos)
                line = line.substr(0, line.find("|OTHERS|") + 8);
            kept += line + "\n";
        }
        return kept;
    }

    std::string m_source, m_target;
};

TEST_P(Transactions, AStoppedExportKeepsNothing)
{
    EarlierExchange();
    // A class like the catchments whose NAME holds numbers only.
    {
        auto target = gdb::Workspace::Open(m_target);
        auto fields = gdb::Workspace::Open(m_source)->OpenFeatureClass("Catchment")->GetFields();
        fields[fields.FindField("NAME")].type = gdb::FieldType::Integer;
        target->CreateFeatureClass("Refuses", fields);
    }
    const std::string layers = Layer("DrainageLine") + Layer("Catchment") + Layer("Gages");
    struct Stop {
        const char* what;
        std::string layers;
        std::function<void()> script;
        std::string firstMessage;
    };
    const std::string path = gdb::Workspace::Open(m_source)->PathName();
    const Stop stops[] = {
        {"No to a missing source", Layer("Catchment") + Layer("Missing"),
         [&] { ui().AnswerMessageBox(ui::kNo); },
         "Missing does not exist in " + path +
             "\r\nWould you like to skip this layer? \r\nYes to skip this layer and No to abort "
             "the process."},
        {"Cancel to a where clause that selects nothing",
         Layer("DrainageLine") + Layer("Catchment", "WHERE=\"NERINID > 1000\""),
         [&] { ui().AnswerMessageBox(ui::kCancel); },
         "No records are selected in the attributes table Catchment that met the condition: "
         "WhereClause=NERINID > 1000]\r\nWould you like to export all records? \r\nYes - Export "
         "all records. \r\nNo - Skip this layer. \r\nCancel - Exit."},
        {"Esc during the copy", layers, [&] { app().GetCancelTracker().ScheduleEscape(5); }, ""},
        {"Cancel to the pending edits of another workspace", layers,
         [&] {
             platform::host::FindEditor(app())->StartEditing(gdb::Workspace::Open(m_source));
             ui().AnswerMessageBox(ui::kCancel);
         },
         "Save the Edits?"},
        {"a value the target cannot take", layers + Layer("Catchment", "TOLAYER=\"Refuses\""),
         [] {}, "CopyData: "},
    };
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.what);
        const std::string before = TargetState();
        Configure(stop.layers);
        ui().ClearRecord();
        stop.script();
        Run("Shuttleway9.ExportFCR", true);
        app().GetCancelTracker().Reset();
        if (auto editor = platform::host::FindEditor(app());
            editor->GetEditState() != platform::host::EditState::NotEditing)
            editor->StopEditing(false);
        EXPECT_EQ(TargetState(), before);
        const auto messages = Messages();
        if (stop.firstMessage.empty()) {
            EXPECT_TRUE(messages.empty());
        } else {
            ASSERT_FALSE(messages.empty());
            EXPECT_EQ(messages.front().substr(0, stop.firstMessage.size()), stop.firstMessage);
        }
    }
}

TEST_P(Transactions, ACrossReferenceAnsweredNoKeepsItsTable)
{
    EarlierExchange();
    const std::string before = TargetState();
    // The rebuild would empty the table first; the layer without exchange fields stops it.
    Configure(Layer("Catchment"), "<QvLayer TagName=\"Catchment\" Name=\"Catchment\"/>"
                                  "<QvLayer TagName=\"Plain\" Name=\"NERINIDTABLE\"/>");
    ui().ClearRecord();
    ui().WhenFormShows("frmBrowseForWorkspace").Press("cmdOK");
    ui().AnswerMessageBox(ui::kNo);
    app().ExecuteCommand("Shuttleway9.UniqueIDXRef");
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages().front().substr(0, 39), "Required Fields do not exist for Layer:");
    EXPECT_EQ(TargetState(), before);
}

// A multi-user database takes each batch of new rows while the engine makes the next one: a row
// it refuses in a batch still on its way stops the copy at a later batch, and the run keeps
// nothing. The engine works in a session of the workspace itself here: under the host's editor
// the identifier manager hears of every row, and rows go one by one.
TEST_P(Transactions, ARowRefusedWhileTheNextRowsAreMadeKeepsNothing)
{
    if (GetParam() != gdb::WorkspaceKind::MultiUserDatabase)
        GTEST_SKIP() << "only a multi-user database takes batches while the next are made";
    const auto fields = [] {
        gdb::Fields made;
        made.Add(gdb::Field::MakeOid());
        made.Add(gdb::Field::MakeShape(geometry::GeometryType::Point, false, false,
                                       std::make_shared<const geometry::SpatialReference>(
                                           geometry::SpatialReference::FromEpsg(26915))));
        made.Add(gdb::Field::Make("NERINID", gdb::FieldType::Integer));
        made.Add(gdb::Field::Make("NAME", gdb::FieldType::String, 40));
        return made;
    }();
    {
        auto points = gdb::Workspace::Open(m_source)->CreateFeatureClass("Many", fields);
        auto cursor = points->BulkInsert();
        auto row = cursor->CreateRowBuffer();
        for (int i = 1; i <= 7000; ++i) {
            row->SetValue("NERINID", Variant(i));
            row->SetValue("NAME", Variant("point " + std::to_string(i)));
            row->SetShape(geometry::Geometry::FromWkt("POINT (" + std::to_string(i) + " 5)"));
            cursor->InsertRow(*row);
        }
        cursor->Flush();
    }
    {
        auto target = gdb::Workspace::Open(m_target);
        target->CreateFeatureClass("Many", fields);
        // A rule only the server knows: the copy learns of it when the row's batch is taken.
        gdb::WorkspaceSql(target).Execute("ALTER TABLE \"" + target->Connection()->schema +
                                          "\".\"Many\" ADD CONSTRAINT qv_refuses_3000 CHECK "
                                          "(\"NERINID\" <> 3000)");
    }
    const std::string before = TargetState();
    auto& context = Shuttleway9Context::Instance();
    std::string message;
    {
        platform::sys::OutputRun run;
        Shuttleway engine;
        ASSERT_TRUE(engine.init(context.m_pProgWorkMgr, nullptr));
        auto document = platform::xml::XmlDocument::Create();
        ASSERT_TRUE(document->LoadXml("<TrnLayers>" + Layer("Many") + "</TrnLayers>"));
        auto layers = engine.LoadTrnLayers(document->DocumentElement());
        std::string fromPath = m_source;
        auto source = context.m_pUtils->OpenVectorWorkSpace(fromPath);
        auto target = gdb::Workspace::Create(m_target);
        ASSERT_TRUE(source && target);
        ASSERT_TRUE(engine.SetInputLayers(layers, nullptr, source, 0));
        ASSERT_TRUE(engine.SetOutputLayers(layers, target, 0, 0));
        std::int32_t nulls = 0;
        ui().ClearRecord();
        EXPECT_EQ(engine.CopyData(layers, context.m_pProgWorkMgr, target, ExportNew, true, 0,
                                  message, true, nulls),
                  -1);
        run.Fail(message);
        run.End();
    }
    EXPECT_EQ(message.substr(0, 10), "CopyData: ");
    EXPECT_NE(message.find("qv_refuses_3000"), std::string::npos) << message;
    EXPECT_EQ(TargetState(), before);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Transactions,
                         ::testing::Values(gdb::WorkspaceKind::PersonalGeodatabase,
                                           gdb::WorkspaceKind::MultiUserDatabase));

} // namespace
} // namespace exchange
