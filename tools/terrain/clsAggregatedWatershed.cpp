/*
 * Works out how drainage lines drain into one another and builds, for each line that has lines
 * above it, the union of the catchments upstream of it. PopulateNextDownIDDrainID matches lines by
 * their end nodes, writes DrainID and NextDownID, and fills a NetworkTable keyed by GridID.
 * GetAggregation reads that table, so it has to run second; it orders the lines upstream first,
 * unites their catchments on worker threads and inserts the results from the calling thread. Both
 * return 0 on success and an error number otherwise, after catching whatever was thrown. The
 * command class describes its layers, runs the work from Worker and forwards its two member
 * functions to the free functions of the same names.
 */
#include "tools/terrain/clsAggregatedWatershed.h"

#include "basin/common/PathCandidates.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/QvError.h"
#include "platform/analysis/LatticeUnions.h"
#include "platform/analysis/Parallelism.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/ui/MsgBox.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/WorkspaceEditScope.h"
#include "tools/shell/modConst.h"
#include "tools/shell/modQuellithFunctions.h"
#include "tools/terrain/TerrainSteps.h"
#include "tools/terrain/modTerrain.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tools::terrain
{

namespace
{

namespace gdb = platform::gdb;
using platform::com::Variant;

// The source named in errors raised by Worker; the two steps below name themselves through their
// own kStep.
constexpr const char* kSource = "AdjointCatchmentWk";
constexpr const char* kCancelled = "Operation cancelled by the user!";

// Turns a missing field into an error, so an index returned from here is never negative and can be
// used on rows unchecked. Both steps call it before they open an edit session, so a wrong schema
// stops them with nothing written.
int FieldIndex(const gdb::Table& table, framework::QvField& field, const char* source)
{
    const int index = table.FindField(field.Name());
    if (index < 0)
        modTerrain::Raise(20002, source,
                          "The field " + field.Name() + " is not a field of " + table.Name() + ".");
    return index;
}

// The catchments by GridID: the first feature of each value in storage order, as a query by
// GridID returns it.
struct Catchment {
    std::int64_t oid = 0;
    // Null when the catchment has no NerinID: a line's DrainID then becomes null too, while a
    // NextDownID that points to this catchment becomes -9.
    Variant nerinId;
    platform::geometry::Geometry shape;
};
std::unordered_map<std::int32_t, Catchment> CatchmentsByGridId(gdb::FeatureClass& catchments,
                                                               int gridIdIndex, int nerinIdIndex)
{
    std::unordered_map<std::int32_t, Catchment> byGridId;
    auto cursor = catchments.Search();
    while (const auto row = cursor->NextRow()) {
        const Variant gridId = row->Value(gridIdIndex);
        if (gridId.IsNull())
            continue;
        // try_emplace leaves an existing entry alone, so a second catchment with the same GridID
        // is ignored. Since the object id kept here decides which row receives NextDownID, that
        // duplicate's row is not updated either.
        byGridId.try_emplace(gridId.ToLong(),
                             Catchment{row->OID(), row->Value(nerinIdIndex), row->Shape()});
    }
    return byGridId;
}

// A line's adjoint catchment: the union as it came, which the lines below unite with their own
// catchments (when they are united by an overlay), and the union simplified for storing.
// Simplifying moves the corners of a degree lattice by a part of a step, so a simplified union no
// longer meets the catchments beside it: united with them it would leave slivers, and simplifying
// those would drop cells.
struct AdjointShape {
    // Empty when the shape was traced from lattice cells, because no other line reads it then.
    platform::geometry::Geometry united;
    platform::geometry::Geometry stored;
};

// The adjoint catchments of the lines in writing order, each computed by `unite` on `threads`
// worker threads (no more than there are lines) once those of the lines right above it are; Wait
// hands them out in order.
class AdjointsInDependencyOrder
{
  public:
    using Adjoint = std::optional<AdjointShape>;
    using Unite = std::function<Adjoint(std::size_t, const std::vector<Adjoint>&)>;

    AdjointsInDependencyOrder(const std::vector<std::int32_t>& order,
                              const std::map<std::int32_t, std::vector<std::int32_t>>& upstream,
                              const std::unordered_map<std::int32_t, std::size_t>& indexOf,
                              int threads, Unite unite)
        : m_unite(std::move(unite)), m_adjoints(order.size()), m_done(order.size(), 0),
          m_pending(order.size(), 0), m_below(order.size())
    {
        for (std::size_t k = 0; k < order.size(); ++k) {
            if (const auto above = upstream.find(order[k]); above != upstream.end())
                for (const std::int32_t line : above->second)
                    if (const auto j = indexOf.find(line); j != indexOf.end()) {
                        ++m_pending[k];
                        m_below[j->second].push_back(k);
                    }
            if (m_pending[k] == 0)
                m_ready.push_back(k);
        }
        // At least one worker and no more than there are lines: 8 threads for 3 lines give 3, 0
        // threads give 1. With no lines the single worker sleeps until the destructor stops it.
        const std::size_t workers = std::min<std::size_t>(std::size_t(std::max(1, threads)),
                                                          std::max<std::size_t>(order.size(), 1));
        // Started last, when the counts and the ready queue are complete; that is why the loop
        // above fills them without the lock.
        for (std::size_t t = 0; t < workers; ++t)
            m_workers.emplace_back([this] { Work(); });
    }
    // Also runs when Wait throws, on Esc or on a worker's error. A worker in the middle of a union
    // finishes it before it sees m_stop, so the join can take as long as the longest union under
    // way. Lines still in the queue are dropped.
    ~AdjointsInDependencyOrder()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        for (auto& worker : m_workers)
            worker.join();
    }
    // The workers hold `this`, so the object must stay where it was built.
    AdjointsInDependencyOrder(const AdjointsInDependencyOrder&) = delete;
    AdjointsInDependencyOrder& operator=(const AdjointsInDependencyOrder&) = delete;

    /// The adjoint catchment of the k-th line, once made; asks `checkEscape` (which throws to
    /// stop) every 50 ms while it waits. A worker's error is thrown here.
    template <class CheckEscape> const Adjoint& Wait(std::size_t k, CheckEscape&& checkEscape)
    {
        std::unique_lock lock(m_mutex);
        // A finished line is handed out even after another line has failed; the error is thrown
        // once a line is asked for that is not done. The wait has no predicate, as the loop tests
        // m_done again after a wake-up, a timeout or a spurious return.
        while (!m_done[k]) {
            if (m_error)
                std::rethrow_exception(m_error);
            m_changed.wait_for(lock, std::chrono::milliseconds(50));
            if (!m_done[k]) {
                // The callback runs unlocked so that workers can store results meanwhile. If it
                // throws, the unique_lock knows it holds nothing and does not unlock twice.
                lock.unlock();
                checkEscape();
                lock.lock();
            }
        }
        // The reference stays good after the lock is released: the vector keeps its size, and an
        // entry is not written again once its m_done flag is set.
        return m_adjoints[k];
    }

  private:
    // The loop of one worker: takes a ready line, unites it with the lock released, then stores
    // the result and releases the lines below. The lock is held everywhere except during m_unite,
    // which is what lets several unions run at once.
    void Work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_stop || !m_ready.empty(); });
            // Tested before the queue, so a stop wins over lines that are still ready.
            if (m_stop)
                return;
            const std::size_t k = m_ready.front();
            m_ready.pop_front();
            lock.unlock();
            Adjoint adjoint;
            std::exception_ptr error;
            try {
                // The adjoints it reads were stored under the lock before k became ready.
                adjoint = m_unite(k, m_adjoints);
            } catch (...) {
                // An exception that left a thread function would end the program, so it is carried
                // over to the thread in Wait.
                error = std::current_exception();
            }
            lock.lock();
            if (error) {
                // One failure stops the other workers as well, each after the union it is busy
                // with. If two fail, the one stored last is the one reported.
                m_error = error;
                m_stop = true;
            } else {
                m_adjoints[k] = std::move(adjoint);
                m_done[k] = 1;
                // A line goes into the queue when the last line it waits for is stored. An empty
                // result counts as done too, otherwise the lines below would wait for ever.
                for (const std::size_t below : m_below[k])
                    if (--m_pending[below] == 0)
                        m_ready.push_back(below);
            }
            // Wakes both kinds of waiters on the one condition variable: workers looking for ready
            // lines or for m_stop, and the thread in Wait.
            m_changed.notify_all();
        }
    }

    Unite m_unite;
    // Indexed like `order`, as are m_done, m_pending and m_below. An entry without a value means
    // not made yet or, once m_done is set, that the line has no area upstream.
    std::vector<Adjoint> m_adjoints;
    std::vector<std::uint8_t> m_done;
    // How many of the lines right above are still to be united; the line is ready at zero.
    std::vector<std::size_t> m_pending;
    // For each line, the positions of the lines whose m_pending it lowers when it is done.
    std::vector<std::vector<std::size_t>> m_below;
    std::deque<std::size_t> m_ready;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::exception_ptr m_error;
    bool m_stop = false;
    std::vector<std::thread> m_workers;
};

} // namespace

// The comma-separated lists run in step: the first entry of each belongs to DrainageLine, the
// second to Catchment, the third to AdjointCatchment. A layer added or moved in one list has to be
// added or moved in all of them. Each field definition starts with the tag of its layer, so their
// order does not tie them to the lists.
LayerRequest clsAggregatedWatershed::Request() const
{
    LayerRequest request;
    request.tags = "DrainageLine,Catchment,AdjointCatchment";
    request.inputs = "1,1,0";
    request.creation = "0,0,3";
    request.layerTypes = "0,0,0";
    request.shapeTypes = "3,4,4";
    request.names = "DrainageLine,Catchment,AdjointCatchment";
    request.descriptions = "DrainageLine,Catchment,AdjointCatchment";
    request.aliases = "DrainageLine,Catchment,AdjointCatchment";
    request.fieldDefinitions = {
        "DrainageLine, FROMNODE, 1, 1, 8, 0, 1, FROM_NODE, FROM_NODE, FROM_NODE",
        "DrainageLine, TONODE, 1, 1, 8, 0, 1, TO_NODE, TO_NODE, TO_NODE",
        "DrainageLine, DRAINID, 0, 1, 8, 0, 1, DrainID, DrainID, DrainID",
        "DrainageLine, GRIDID, 1, 1, 8, 0, 1, GridID, GridID, GridID",
        "DrainageLine, NERINID, 1, 1, 8, 0, 1, NerinID, NerinID, NerinID",
        "DrainageLine, NEXTDOWNID, 1, 1, 8, 0, 1, NextDownID, NextDownID, NextDownID",
        "Catchment, GRIDID, 1, 1, 8, 0, 1, GridID, GridID, GridID",
        "Catchment, NERINID, 1, 1, 8, 0, 1, NerinID, NerinID, NerinID",
        "Catchment, NEXTDOWNID, 0, 1, 8, 0, 1, NextDownID, NextDownID, NextDownID",
        "AdjointCatchment, NERINID, 0, 1, 8, 0, 1, NERINID, NERINID, NERINID",
        "AdjointCatchment, GRIDID, 0, 1, 8, 0, 1, GridID, GridID, GridID"};
    return request;
}

DriverTexts clsAggregatedWatershed::Texts() const
{
    return {"Adjoint Catchment Processing", "AdjointCatchmentWp",
            "Computing Adjoint Catchment successfully completed!",
            "Error occurred while computing Adjoint Catchment!"};
}

void clsAggregatedWatershed::BeforeDriverErrorReport()
{
    platform::ui::MsgBox("error", platform::ui::kOkOnly, "");
}

// Checks the layers, runs the aggregation step and shows the output layer in the map. Errors do
// not leave this function: the catch block hands them to ReportWorkerError together with the
// status so far, and what that returns becomes the result.
std::int32_t clsAggregatedWatershed::Worker(framework::QvProgWorkMgr& manager,
                                            const std::shared_ptr<framework::QvLayers>& layers,
                                            const std::string& title)
{
    const auto app = Application();
    std::int32_t status = 0;
    try {
        app->DoEvents();
        modTerrain::CheckLayers(layers, kSource,
                                "Problem with the input layers,Operation cancelled!",
                                "Problem with input layers,Operation cancelled!");
        modTerrain::ShowDebugListing(manager, *layers, title);
        const auto linesLayer = modTerrain::LayerOf(*layers, "DrainageLine");
        const auto catchmentLayer = modTerrain::LayerOf(*layers, "Catchment");
        const auto adjointLayer = modTerrain::LayerOf(*layers, "AdjointCatchment");
        // The output layer has its own message, because a failure to create it lies with the
        // target dataset and not with the inputs tested next.
        if (!adjointLayer)
            modTerrain::Raise(
                20003, kSource,
                "Could not create the AdjointCatchment feature class in the target dataset.");
        if (!linesLayer || !catchmentLayer)
            modTerrain::Raise(20003, kSource, "Problem with input layers,Operation cancelled!");
        status = steps::AdjointCatchments(*app, shell::Quellith9Context::Instance().Utils(),
                                          *linesLayer, *catchmentLayer, *adjointLayer, kSource);
        modTerrain::ShowOutputInMap(
            *app, *adjointLayer,
            shell::modQuellithFunctions::FeatureClassOfLayer(*adjointLayer->pLayer()));
        // Refreshed only when a document with a map in focus is open; either may be absent.
        if (app->Document() && app->Document()->FocusMap())
            app->Document()->FocusMap()->Refresh();
    } catch (...) {
        status = modTerrain::ReportWorkerError(std::current_exception(), title, status);
    }
    return status;
}

// Supplies the running application and the shared Utils; the work, the messages and the return
// value are those of the free function.
std::int32_t clsAggregatedWatershed::PopulateNextDownIDDrainID(
    gdb::FeatureClass& pWshFeatureClass, framework::QvField& oQvFldWshID,
    framework::QvField& oQvFldWshNerinID, framework::QvField& oQvFldWshNextDown,
    gdb::FeatureClass& pRivFeatureClass, framework::QvField& oQvFldFN, framework::QvField& oQvFldTN,
    framework::QvField& oQvFldRivID, framework::QvField& oQvFldRivDrainID,
    NetworkTable& vArrayNextDownNextUPIsDone)
{
    return terrain::PopulateNextDownIDDrainID(
        *Application(), shell::Quellith9Context::Instance().Utils(), pWshFeatureClass, oQvFldWshID,
        oQvFldWshNerinID, oQvFldWshNextDown, pRivFeatureClass, oQvFldFN, oQvFldTN, oQvFldRivID,
        oQvFldRivDrainID, vArrayNextDownNextUPIsDone);
}

std::int32_t clsAggregatedWatershed::GetAggregation(gdb::FeatureClass& pWshFC,
                                                    framework::QvField& pQvWshIDFld,
                                                    gdb::FeatureClass& pAggWshFC,
                                                    framework::QvField& pQvAggWshIDFld,
                                                    NetworkTable& vArrayNextDownNextUPIsDone)
{
    return terrain::GetAggregation(*Application(), shell::Quellith9Context::Instance().Utils(),
                                   pWshFC, pQvWshIDFld, pAggWshFC, pQvAggWshIDFld,
                                   vArrayNextDownNextUPIsDone);
}

// Builds its lookups first, then goes through the lines once, writing DrainID and filling the
// network table, and finally through the catchments to write NextDownID. On success the table
// holds a record for each line's GridID; where lines share a GridID, the last one read replaces
// the earlier record.
std::int32_t PopulateNextDownIDDrainID(
    platform::host::Application& app, framework::QvUtilsGen& utils,
    gdb::FeatureClass& pWshFeatureClass, framework::QvField& oQvFldWshID,
    framework::QvField& oQvFldWshNerinID, framework::QvField& oQvFldWshNextDown,
    gdb::FeatureClass& pRivFeatureClass, framework::QvField& oQvFldFN, framework::QvField& oQvFldTN,
    framework::QvField& oQvFldRivID, framework::QvField& oQvFldRivDrainID,
    NetworkTable& vArrayNextDownNextUPIsDone)
{
    constexpr const char* kStep = "PopulateNextDownIDDrainID";
    try {
        const int fromIndex = FieldIndex(pRivFeatureClass, oQvFldFN, kStep);
        const int toIndex = FieldIndex(pRivFeatureClass, oQvFldTN, kStep);
        const int lineGridIndex = FieldIndex(pRivFeatureClass, oQvFldRivID, kStep);
        const int drainIndex = FieldIndex(pRivFeatureClass, oQvFldRivDrainID, kStep);
        const int nextDownIndex = FieldIndex(pWshFeatureClass, oQvFldWshNextDown, kStep);
        const int nerinIndex = FieldIndex(pWshFeatureClass, oQvFldWshNerinID, kStep);
        const int catchmentGridIndex = FieldIndex(pWshFeatureClass, oQvFldWshID, kStep);
        utils.Try2RegisterAsVersioned(&pWshFeatureClass, true);

        const auto catchments =
            CatchmentsByGridId(pWshFeatureClass, catchmentGridIndex, nerinIndex);
        // The line that starts at each node, the first in storage order, as a query by
        // FROM_NODE returns it; its GridID may be null.
        std::unordered_map<std::int64_t, Variant> gridIdStartingAt;
        {
            auto cursor = pRivFeatureClass.Search();
            while (const auto row = cursor->NextRow()) {
                const Variant from = row->Value(fromIndex);
                if (!from.IsNull())
                    gridIdStartingAt.try_emplace(from.ToLong(), row->Value(lineGridIndex));
            }
        }

        shell::modWorker::Progress progress(app);
        progress.Range(pRivFeatureClass.RowCount(), "Finding next down.");
        progress.Message("Finding next downstream for  " + pWshFeatureClass.AliasName());
        utils.SetMsg("Finding the next downstream ..");
        auto& cancel = app.GetCancelTracker();

        // The classes may live in different workspaces: each is edited in its own session.
        const auto catchmentWorkspace = pWshFeatureClass.GetWorkspace();
        const auto lineWorkspace = pRivFeatureClass.GetWorkspace();
        shell::WorkspaceEditScope catchmentEdit(catchmentWorkspace);
        // Stays empty when both classes share a workspace path: the catchment session then covers
        // the lines as well, and a second session on the same workspace is not opened.
        std::optional<shell::WorkspaceEditScope> lineEdit;
        if (lineWorkspace && lineWorkspace->PathName() != catchmentWorkspace->PathName())
            lineEdit.emplace(lineWorkspace);

        // Collected during the pass over the lines and written in a pass of its own, since the
        // values belong to rows of the other class.
        std::unordered_map<std::int64_t, std::int32_t> nextDownOfCatchment; // by object id
        std::int64_t done = 0;
        {
            auto cursor = pRivFeatureClass.Update();
            while (const auto row = cursor->NextRow()) {
                if (!cancel.Continue())
                    modTerrain::Fail(20000, kStep, kCancelled);
                const Variant from = row->Value(fromIndex);
                const Variant to = row->Value(toIndex);
                const Variant gridValue = row->Value(lineGridIndex);
                // A partial network would give adjoint catchments that miss areas upstream.
                if (from.IsNull() || to.IsNull() || gridValue.IsNull())
                    modTerrain::Fail(20003, kStep,
                                     "The drainage line " + std::to_string(row->OID()) +
                                         " has no FROM_NODE, TO_NODE or GridID.");
                const std::int32_t gridId = gridValue.ToLong();
                const auto catchment = catchments.find(gridId);
                // -9 stands for a line whose GridID has no catchment. A catchment that exists but
                // has no NerinID passes its null on instead.
                row->SetValue(drainIndex, catchment == catchments.end()
                                              ? Variant(std::int32_t(-9))
                                              : catchment->second.nerinId);
                cursor->UpdateRow(*row);

                // For example, a line with GridID 12 ends at node 5 and the line with GridID 20
                // starts there: the network gets 12 -> 20, and catchment 12 gets the NerinID of
                // catchment 20 as its NextDownID.
                const auto below = gridIdStartingAt.find(to.ToLong());
                if (below == gridIdStartingAt.end()) {
                    // No line starts where this one ends, so it is an outlet: its record has no
                    // nextDown, and its catchment is marked -1, distinct from the -9 used when a
                    // line below exists but its catchment or NerinID does not.
                    vArrayNextDownNextUPIsDone[gridId] = NetworkRecord{};
                    if (catchment != catchments.end())
                        nextDownOfCatchment[catchment->second.oid] = -1;
                } else if (!below->second.IsNull()) {
                    const std::int32_t belowId = below->second.ToLong();
                    if (catchment != catchments.end()) {
                        const auto belowCatchment = catchments.find(belowId);
                        nextDownOfCatchment[catchment->second.oid] =
                            belowCatchment == catchments.end() ||
                                    belowCatchment->second.nerinId.IsNull()
                                ? -9
                                : belowCatchment->second.nerinId.ToLong();
                    }
                    vArrayNextDownNextUPIsDone[gridId] = NetworkRecord{belowId, 0};
                }
                progress.Step("Finding downstream " + std::to_string(++done) +
                              ".. Hit Esc to Cancel");
            }
        }
        {
            auto cursor = pWshFeatureClass.Update();
            while (const auto row = cursor->NextRow()) {
                const auto value = nextDownOfCatchment.find(row->OID());
                // A catchment that matched no line keeps the NextDownID it had.
                if (value == nextDownOfCatchment.end())
                    continue;
                row->SetValue(nextDownIndex, Variant(value->second));
                cursor->UpdateRow(*row);
            }
        }
        if (lineEdit)
            lineEdit->Commit("NEXTDOWN");
        catchmentEdit.Commit("NEXTDOWN");
        return 0;
    } catch (...) {
        // A network filled halfway would look complete to GetAggregation, so on failure the caller
        // gets an empty one.
        vArrayNextDownNextUPIsDone.clear();
        // Tells errors raised by the tools themselves from any other exception; the others are
        // translated by TrappedError below.
        const auto current = shell::modWorker::FailureRaised(std::current_exception());
        if (!current) {
            // Told as GetAggregation tells its own: the caller's summary ("Could not populate
            // NextDownID!") says nothing of a full disk or a store that refused the write.
            const auto trapped =
                framework::common::ErrorHandling::TrappedError(std::current_exception());
            platform::ui::MsgBox(std::to_string(trapped.Number()) + ", " + trapped.Description(),
                                 platform::ui::kOkOnly, kStep);
            return trapped.Number();
        }
        platform::ui::MsgBox(current->toString(), platform::ui::kOkOnly, "");
        return current->Number();
    }
}

// Works in four stages: reads the catchment shapes, marks the head lines, orders the remaining
// lines upstream first, then unites and inserts. The done flags are set in the caller's table and
// stay set afterwards, so a second call needs freshly filled records.
std::int32_t GetAggregation(platform::host::Application& app, framework::QvUtilsGen& utils,
                            gdb::FeatureClass& pWshFC, framework::QvField& pQvWshIDFld,
                            gdb::FeatureClass& pAggWshFC, framework::QvField& pQvAggWshIDFld,
                            NetworkTable& vArrayNextDownNextUPIsDone)
{
    constexpr const char* kStep = "GetAggregation";
    auto& network = vArrayNextDownNextUPIsDone;
    try {
        const int adjointGridIndex = FieldIndex(pAggWshFC, pQvAggWshIDFld, kStep);
        const int catchmentGridIndex = FieldIndex(pWshFC, pQvWshIDFld, kStep);
        utils.Try2RegisterAsVersioned(&pAggWshFC, true);
        shell::WorkspaceEditScope edit(pAggWshFC.GetWorkspace());

        std::unordered_map<std::int32_t, platform::geometry::Geometry> catchmentShape;
        {
            auto cursor = pWshFC.Search();
            while (const auto row = cursor->NextRow()) {
                const Variant gridId = row->Value(catchmentGridIndex);
                // The first feature of a GridID counts, as in CatchmentsByGridId, so both steps
                // take the same catchment for a line.
                if (!gridId.IsNull())
                    catchmentShape.try_emplace(gridId.ToLong(), row->Shape());
            }
        }
        // The lines upstream of each line, in ascending GridID, built once.
        std::map<std::int32_t, std::vector<std::int32_t>> upstream;
        for (const auto& [gridId, record] : network)
            if (record.nextDown)
                upstream[*record.nextDown].push_back(gridId);

        shell::modWorker::Progress progress(app);
        progress.Range(static_cast<std::int64_t>(network.size()), "Computing Adjoint Catchment..");
        auto& cancel = app.GetCancelTracker();
        // Cancels by throwing, so it can be called from plain loops here and from inside Wait, and
        // unwinds through the edit scope and the workers.
        const auto checkEscape = [&] {
            if (!cancel.Continue())
                modTerrain::Fail(20000, kStep, kCancelled);
        };
        for (auto& [gridId, record] : network) {
            checkEscape();
            // A head line has nothing above it and hence no adjoint catchment. Marked done, it
            // never enters `order` and gets no output row, but its own catchment still counts for
            // the line below.
            if (!upstream.contains(gridId))
                record.done = 1;
            progress.Step("Checking the segment for head segment " + std::to_string(gridId) +
                          ".. Hit Esc to Cancel");
        }

        // The lines in the order they are written: upstream first, a line once every line above
        // it is, starting from each line in ascending GridID. The lines on the way down from a
        // start are kept, so that a cycle stops the pass instead of descending for ever.
        std::vector<std::int32_t> order;
        std::vector<std::pair<std::int32_t, std::size_t>> startEnds; // a start, its end in order
        for (auto& [start, startRecord] : network) {
            checkEscape();
            if (startRecord.done == 1)
                continue;
            std::vector<std::int32_t> path{start};
            std::set<std::int32_t> onPath{start};
            while (!path.empty()) {
                const std::int32_t line = path.back();
                std::optional<std::int32_t> next;
                for (const std::int32_t above : upstream[line]) {
                    if (network[above].done == 0) {
                        next = above;
                        break;
                    }
                }
                if (next) {
                    // A line that is undone and already on the path drains into itself through the
                    // lines on it. A line whose next line down is itself is caught here too.
                    if (!onPath.insert(*next).second)
                        modTerrain::Fail(20003, kStep,
                                         "The drainage lines form a cycle through GridID " +
                                             std::to_string(*next) + ".");
                    path.push_back(*next);
                    continue;
                }
                // Reached when no line above is left undone, which is what guarantees that a line
                // comes after the lines above it.
                order.push_back(line);
                network[line].done = 1;
                onPath.erase(line);
                path.pop_back();
            }
            // The end is the length of `order` so far, so the lines of a start run from the
            // previous start's end up to this one. In the example above, start 4 is stored with
            // end 2.
            startEnds.emplace_back(start, order.size());
        }

        // Each line's adjoint catchment: the union of the adjoint catchments and catchments of
        // the lines right above it. Lines whose lines above are done are united on all cores;
        // this thread writes them in order as they come, and listens to Esc.
        std::unordered_map<std::int32_t, std::size_t> indexOf;
        for (std::size_t k = 0; k < order.size(); ++k)
            indexOf.emplace(order[k], k);
        const auto unite = [&](std::size_t k,
                               const std::vector<std::optional<AdjointShape>>& adjoints) {
            std::vector<platform::geometry::Geometry> parts;
            // Read with at() and find(), which do not change the map; operator[] could insert a
            // key while other workers are reading it. The same holds for uniteCells.
            for (const std::int32_t above : upstream.at(order[k])) {
                if (const auto found = indexOf.find(above);
                    found != indexOf.end() && adjoints[found->second])
                    parts.push_back(adjoints[found->second]->united);
                if (const auto found = catchmentShape.find(above); found != catchmentShape.end())
                    parts.push_back(found->second);
            }
            std::optional<AdjointShape> adjoint;
            // No catchment anywhere above: the line has no adjoint catchment and no row is written
            // for it.
            if (parts.empty())
                return adjoint;
            auto united = platform::geometry::Geometry::UnionAll(parts);
            if (!united.IsEmpty()) {
                auto stored = shell::modQuellithFunctions::SimplifyAtCoarseResolution(united);
                adjoint = AdjointShape{std::move(united), std::move(stored)};
            }
            return adjoint;
        };
        // Catchments that tile a lattice (those made from a catchment grid) are united from their
        // cells instead: each adjoint catchment is the outline of the cells of the catchments
        // above it, traced once, and no line waits for the lines above it.
        std::unordered_map<std::int32_t, std::int32_t> indexOfGridId;
        std::vector<platform::analysis::VectorPolygon> polygons;
        std::shared_ptr<const platform::geometry::SpatialReference> reference;
        for (const auto& [gridId, shape] : catchmentShape) {
            // The position of the shape in `polygons`, the number by which uniteCells asks for it.
            indexOfGridId.emplace(gridId, std::int32_t(polygons.size()));
            auto& polygon = polygons.emplace_back();
            for (const auto& ring : shape.Parts()) {
                auto& vectorRing = polygon.rings.emplace_back();
                vectorRing.points.reserve(ring.size());
                for (const auto& point : ring)
                    vectorRing.points.push_back({point.x, point.y});
            }
            if (!reference)
                reference = shape.GetSpatialReference();
        }
        // Null when the catchments do not fit a common lattice; the overlay version is then used.
        const auto cells = platform::analysis::LatticeUnions::Of(polygons);
        const auto uniteCells = [&](std::size_t k,
                                    const std::vector<std::optional<AdjointShape>>&) {
            std::vector<std::int32_t> members;
            // Walks the whole network above the line instead of building on results of other
            // lines. It ends because the ordering pass has already rejected cycles.
            std::vector<std::int32_t> lines = upstream.at(order[k]);
            while (!lines.empty()) {
                const std::int32_t line = lines.back();
                lines.pop_back();
                // A line without a catchment adds no cells, but the walk still goes on to the
                // lines above it.
                if (const auto found = indexOfGridId.find(line); found != indexOfGridId.end())
                    members.push_back(found->second);
                if (const auto above = upstream.find(line); above != upstream.end())
                    lines.insert(lines.end(), above->second.begin(), above->second.end());
            }
            std::optional<AdjointShape> adjoint;
            const auto united = cells->Union(members);
            if (united.rings.empty())
                return adjoint;
            // Each area's outer ring (counter-clockwise) starts a part, its holes follow it.
            std::vector<std::vector<platform::geometry::Path>> areas;
            for (const auto& ring : united.rings) {
                platform::geometry::Path path;
                path.reserve(ring.points.size());
                // Measured from the ring's first corner, where the sums lose no digits.
                const auto& o = ring.points.front();
                // Twice the signed area, by the shoelace formula: the unit square (0,0), (1,0),
                // (1,1), (0,1) gives +2, and the same corners in reverse give -2. The modulo in
                // the loop adds the edge from the last corner back to the first.
                double twice = 0;
                for (std::size_t i = 0; i < ring.points.size(); ++i) {
                    const auto& p = ring.points[i];
                    const auto& q = ring.points[(i + 1) % ring.points.size()];
                    twice += (p.x - o.x) * (q.y - o.y) - (q.x - o.x) * (p.y - o.y);
                    path.push_back({p.x, p.y});
                }
                // A positive ring opens a new area and a negative one joins the latest as a hole,
                // so the rings must arrive with each outer ring before its holes. The test for an
                // empty list keeps back() valid whatever the first ring is.
                if (twice > 0 || areas.empty())
                    areas.emplace_back();
                areas.back().push_back(std::move(path));
            }
            auto shape = platform::geometry::Geometry::MakePolygonOfParts(std::move(areas));
            shape.SetSpatialReference(reference);
            const auto& lattice = cells->Lattice();
            // `united` stays empty: in this mode no line reads another's result.
            adjoint = AdjointShape{{},
                                   basin::common::LatticePolygonAtCoarseResolution(
                                       shape, lattice.cellWidth, lattice.cellHeight)};
            return adjoint;
        };
        // Passed instead of `upstream` in lattice mode, so no line has anything pending and all
        // are ready from the start.
        const std::map<std::int32_t, std::vector<std::int32_t>> noLinesToWaitFor;
        progress.Range(static_cast<std::int64_t>(network.size()), "Computing Adjoint Catchment..");
        // Traced from the lattice, the work is worth what its cells are, as a grid's; united by
        // overlays, a line's union is worth a thread of its own.
        const int threads = cells
                                ? platform::analysis::ThreadsForWork(cells->Lattice().CellCount())
                                : platform::analysis::ThreadsForWork(std::int64_t(order.size()), 1);
        // Declared after everything the two lambdas capture by reference, so it is destroyed first
        // and its workers are joined while those objects still exist. uniteCells is chosen only
        // when `cells` is set, since it uses it without a test.
        AdjointsInDependencyOrder adjoints(order, cells ? noLinesToWaitFor : upstream, indexOf,
                                           threads,
                                           cells ? AdjointsInDependencyOrder::Unite(uniteCells)
                                                 : AdjointsInDependencyOrder::Unite(unite));
        auto insert = pAggWshFC.Insert(true);
        // Runs on across the starts, so each start continues where the previous one ended. In the
        // example, start 4 writes positions 0 and 1.
        std::size_t written = 0;
        for (const auto& [start, end] : startEnds) {
            for (; written < end; ++written) {
                // Rows are inserted by this thread alone and in the sequence of `order`, whatever
                // order the workers finish in.
                const auto& adjoint = adjoints.Wait(written, checkEscape);
                if (!adjoint)
                    continue;
                auto feature = insert->CreateRowBuffer();
                feature->SetShape(adjoint->stored);
                // The GridID of the line stored at this position, not of the start whose walk
                // reached it.
                feature->SetValue(adjointGridIndex, Variant(order[written]));
                insert->InsertRow(*feature);
            }
            progress.Step("Computing Adjoint Catchment " + std::to_string(start) +
                          ".. Hit Esc to Cancel");
        }
        // Rows still buffered are written out and the cursor is released before the edit session
        // commits.
        insert->Flush();
        insert.reset();
        edit.Commit("Aggregation");
        return 0;
    } catch (...) {
        const auto current = shell::modWorker::FailureRaised(std::current_exception());
        if (!current) {
            const auto trapped =
                framework::common::ErrorHandling::TrappedError(std::current_exception());
            platform::ui::MsgBox(std::to_string(trapped.Number()) + ", " + trapped.Description(),
                                 platform::ui::kOkOnly, "GetAggregation");
            return trapped.Number();
        }
        // A cancel came from the user, who needs no box about it; its number still tells the
        // caller that nothing was completed.
        if (!current->IsCancel())
            platform::ui::MsgBox(current->toString(), platform::ui::kOkOnly, "");
        return current->Number();
    }
}

} // namespace tools::terrain
