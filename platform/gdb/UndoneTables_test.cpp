#include "platform/gdb/ConnectionFile.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/TestWorkspaces.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/sys/OutputRun.h"
#include "platform/testkit/ChildProcess.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

// A class made and undone with its edit session or operation, inside a run or not, is gone for
// good: made again under the same name on the same connection (as a step that is retried makes
// its outputs again), it holds what the second making gave it, and another program reads the
// store so; nor does a class a run took back stay for anyone.
namespace platform::gdb
{
namespace
{

using platform::com::Variant;

// What ogrinfo, in a process of its own, says of the class (errors and warnings included), or
// with no name the layers it lists.
std::string AsOgrinfoReadsIt(WorkspaceKind kind, const std::string& path,
                             const std::string& name = "")
{
    std::string target = path;
    if (kind == WorkspaceKind::MultiUserDatabase) {
        const ConnectionFile connection = ConnectionFile::Read(path);
        target = "PG:" + connection.ConnInfo() + " active_schema=" + connection.schema +
                 " schemas=" + connection.schema;
    }
    std::vector<std::string> command = {"/usr/bin/ogrinfo", "-ro", name.empty() ? "-q" : "-so",
                                        target};
    if (!name.empty())
        command.push_back(name);
    // The server's catalogue is read while other tests on the same server drop their own tables:
    // a relation that goes between ogrinfo's look-ups is the server's race, not the store's.
    for (int attempt = 1;; ++attempt) {
        const auto result = testkit::ChildProcess::Run(command);
        const std::string read =
            result.out + result.err + (result.exitCode == 0 ? "" : "ogrinfo failed");
        if (attempt == 3 || read.find("could not open relation with OID") == std::string::npos)
            return read;
    }
}

std::shared_ptr<FeatureClass> MakeLines(Workspace& ws, const std::string& name,
                                        const std::string& field, int rows)
{
    auto sr = std::make_shared<const geometry::SpatialReference>(
        geometry::SpatialReference::FromEpsg(26915));
    Fields fields(
        {Field::MakeOid(), Field::MakeShape(geometry::GeometryType::Polyline, false, false, sr)});
    fields.Add(Field::Make(field, FieldType::Integer));
    auto streams = ws.CreateFeatureClass(name, fields);
    auto cursor = streams->Insert();
    for (int i = 0; i < rows; ++i) {
        auto row = cursor->CreateRowBuffer();
        row->SetValue(field, Variant(i));
        row->SetShape(geometry::Geometry::FromWkt("LINESTRING (0 " + std::to_string(i) + ",1 " +
                                                  std::to_string(i) + ")"));
        cursor->InsertRow(*row);
    }
    cursor->Flush();
    return streams;
}

enum class Undo { SessionDiscarded, OperationAborted };

TEST(UndoneTables, AClassUndoneCanBeMadeAgainOnTheSameConnection)
{
    // In a run every session and operation is a savepoint of the run's one transaction; outside
    // one, an operation is a savepoint of its session's.
    for (const auto kind : {WorkspaceKind::PersonalGeodatabase, WorkspaceKind::MultiUserDatabase,
                            WorkspaceKind::ShapefileFolder}) {
        for (const bool inRun : {true, false}) {
            for (const Undo undo : {Undo::SessionDiscarded, Undo::OperationAborted}) {
                SCOPED_TRACE(testing_support::KindName(kind) + (inRun ? ", in a run" : "") +
                             (undo == Undo::SessionDiscarded ? ", session discarded"
                                                             : ", operation aborted"));
                testing_support::TestWorkspaces stores;
                const std::string path = stores.Path(kind);
                if (path.empty())
                    continue;
                Workspace::Create(path);
                {
                    std::optional<sys::OutputRun> run;
                    if (inRun)
                        run.emplace();
                    auto ws = Workspace::Open(path);
                    ws->StartEditing();
                    if (undo == Undo::OperationAborted)
                        ws->StartEditOperation();
                    MakeLines(*ws, "Streams", "FIRSTTRY", 3);
                    if (undo == Undo::OperationAborted) {
                        ws->AbortEditOperation();
                        ws->StopEditing(true);
                    } else {
                        ws->StopEditing(false);
                    }
                    ASSERT_FALSE(ws->Exists("Streams"));
                    {
                        EditSession session(ws);
                        MakeLines(*ws, "Streams", "DRAINID", 5);
                        session.Save();
                    }
                    auto streams = ws->OpenFeatureClass("Streams");
                    EXPECT_EQ(streams->FeatureCount(), 5);
                    EXPECT_GE(streams->FindField("DRAINID"), 0);
                    EXPECT_LT(streams->FindField("FIRSTTRY"), 0);
                    if (run)
                        run->End();
                }
                const std::string read = AsOgrinfoReadsIt(kind, path, "Streams");
                EXPECT_NE(read.find("Feature Count: 5"), std::string::npos) << read;
                EXPECT_NE(read.find("DRAINID"), std::string::npos) << read;
                EXPECT_EQ(read.find("FIRSTTRY"), std::string::npos) << read;
                EXPECT_EQ(read.find("ERROR"), std::string::npos) << read;
                EXPECT_EQ(read.find("Warning"), std::string::npos) << read;
                EXPECT_EQ(read.find("failed"), std::string::npos) << read;
            }
        }
    }
}

enum class Ending { Undone, RunFailed };

TEST(UndoneTables, AClassTakenBackInARunIsGoneForEveryReader)
{
    // Undone: made in a session that is discarded (or an operation that is aborted) of a run
    // that ends well; RunFailed: made in a session that is saved, of a run that fails.
    for (const auto kind : {WorkspaceKind::PersonalGeodatabase, WorkspaceKind::MultiUserDatabase,
                            WorkspaceKind::ShapefileFolder}) {
        for (const Ending ending : {Ending::Undone, Ending::RunFailed}) {
            for (const bool operation : {false, true}) {
                SCOPED_TRACE(testing_support::KindName(kind) +
                             (ending == Ending::Undone ? ", undone" : ", run failed") +
                             (operation ? ", in an operation" : ", in a session"));
                testing_support::TestWorkspaces stores;
                const std::string path = stores.Path(kind);
                if (path.empty())
                    continue;
                Workspace::Create(path);
                {
                    // A class of the store from before the run, which every ending keeps.
                    auto ws = Workspace::Open(path);
                    EditSession session(ws);
                    MakeLines(*ws, "Streams", "KEPT", 1);
                    session.Save();
                }
                {
                    sys::OutputRun run;
                    auto ws = Workspace::Open(path);
                    ws->StartEditing();
                    if (operation)
                        ws->StartEditOperation();
                    MakeLines(*ws, "Gauges", "GAUGEID", 2);
                    const bool keep = ending == Ending::RunFailed;
                    if (operation) {
                        if (keep)
                            ws->StopEditOperation("gauges");
                        else
                            ws->AbortEditOperation();
                    }
                    ws->StopEditing(keep);
                    EXPECT_EQ(ws->Exists("Gauges"), keep);
                    if (ending == Ending::RunFailed)
                        run.Fail("the step failed");
                    run.End();
                    EXPECT_FALSE(ws->Exists("Gauges"));
                    EXPECT_TRUE(ws->Exists("Streams"));
                }
                EXPECT_FALSE(Workspace::Open(path)->Exists("Gauges"));
                const std::string listed = AsOgrinfoReadsIt(kind, path);
                EXPECT_EQ(listed.find("Gauges"), std::string::npos) << listed;
                EXPECT_NE(listed.find("Streams"), std::string::npos) << listed;
                EXPECT_EQ(listed.find("ERROR"), std::string::npos) << listed;
                EXPECT_EQ(listed.find("Warning"), std::string::npos) << listed;
            }
        }
    }
}

} // namespace
} // namespace platform::gdb
