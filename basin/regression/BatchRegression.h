#pragma once

#include <string>
#include <vector>

namespace framework
{
class QvProgWorkMgr;
}
namespace framework::common
{
class dCollection;
}
namespace platform::host
{
class Application;
}

namespace basin::regression
{

/// A regression parameter of a region: the definition's tag, the regression code it is written
/// under and the library's identifier of it, and the watershed's value.
struct BatchParameter {
    std::string tag, code, id, value;
};

/// A region a watershed overlaps: its identifier, the area of the overlap (square miles when
/// the watershed says how many it covers, map units otherwise), its name in the regression
/// database and its parameters in the order of the parameter table.
struct BatchRegion {
    std::string id;
    double area = 0;
    std::string name;
    std::vector<BatchParameter> parameters;
};

/// Folds every region whose share of the total is below the threshold into the largest region
/// (the first of the largest areas), which is never folded itself; the regions are walked in
/// the order they had before any folding. The largest region, when it took any area, moves to
/// the end of the order. The total stays.
void FoldSmallRegions(std::vector<BatchRegion>& regions, double total, double threshold);

/// The QRFproject document of one watershed: the state, the total area and one line per region
/// with its area (under the code of its AREA2MI parameter, else as Drainage_Area unformatted)
/// and its other parameters; numbers in the pattern ("0.000" when empty), other values as they
/// stand; every value and name XML-escaped.
std::string ComposeProjectXml(const std::vector<BatchRegion>& regions, double totalArea,
                              const std::string& stateCode, const std::string& pattern);

/// How a batch run ended, and for a run that did not complete, the text the host reports.
enum class BatchOutcome { Completed, Stopped, Cancelled, Failed };
struct BatchResult {
    BatchOutcome outcome = BatchOutcome::Completed;
    std::string text;
};

/// The batch regression run over the chosen watersheds of the focus map: their regions, the
/// regression per watershed through its own QRFproject document and the run's own regression
/// project, the flows written into the Q fields in one edit session of the host's editor, the
/// summary. requestParameters are those of the layer request. Says what it has to say and
/// answers how it ended; only a completed run keeps its edits.
BatchResult RunBatchRegression(framework::QvProgWorkMgr& manager, platform::host::Application& app,
                               framework::common::dCollection& requestParameters);

} // namespace basin::regression
