#pragma once

#include "platform/testkit/acceptance/OutsideTools.h"
#include "platform/testkit/acceptance/UserSession.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace platform::testkit::acceptance
{

/// What a case has at hand while it prepares its inputs or checks its outputs: the session
/// (folder, document, plotvane) and the store of the case.
struct CaseContext {
    UserSession& session;
    UserStore& store;
    /// The data source the case's outputs are read from: the store when the case targets it,
    /// otherwise the GeoPackage the system makes beside the document.
    std::string outputs;
};

/// One command as the user starts it.
struct Step {
    std::string command{};              ///< ProgID
    std::vector<std::string> answers{}; ///< answer lines; dialogs left take their default
    std::string says{};                 ///< a text the run must print ("" none)
    /// A step that fails leaves every file of the user's folder as it was, byte for byte.
    int exitCode = 0;
    std::vector<std::string> options{}; ///< more plotvane options (--click-map X,Y, say)
};

/// A class check's EPSG code that stands for the code of the case's frame.
inline constexpr int kFrameEpsg = -1;

/// A feature class or table of the outputs as ogrinfo reads it.
struct ClassCheck {
    std::string layer{};
    std::string geometry{};               ///< OGR's text ("Multi Polygon", "3D Point", "None")
    long long features = -1;              ///< -1: at least one
    std::optional<int> epsg = kFrameEpsg; ///< none: not checked (tables)
    std::vector<std::pair<std::string, std::string>> fields{}; ///< name and OGR type
};

/// A grid of the user's folder as gdalinfo reads it.
struct GridCheck {
    std::string file{};   ///< relative to the folder ("Layers/FlowDirGrid.tif")
    std::string sameAs{}; ///< an input grid whose cells it must match on the ground ("" none)
    std::optional<double> minimum{}, maximum{}, mean{};
};

/// A number an SQL query (OGR SQL) gives on the outputs, against a hand computation.
struct ValueCheck {
    std::string sql{};
    double expected = 0;
    double tolerance = 1e-6;
};

/// A row of a deliverable's table.
struct Case {
    std::string name{};
    StoreKind store = StoreKind::GeoPackage;
    /// Where the session's grids lie (Grid, EastwardPlane) and the code the checks expect.
    GridFrame frame = kRoundUtm;
    /// The store is the configuration's vector target (set before the first step).
    bool targetStore = false;
    /// The outputs are read from the store (a command that edits the user's classes in place).
    bool readStore = false;
    /// The item this row waits for: the row is skipped, saying so, while it is set.
    std::string waitsFor{};
    /// The files of the shipped plugin folder that the session's plugin folder holds (a library
    /// left out, say); empty: the shipped folder itself (UserSession::UsePlugins).
    std::vector<std::string> plugins{};
    /// Inputs (made by GDAL's tools) and the document's layers (added by plotvane).
    std::function<void(CaseContext&)> prepare = [](CaseContext&) {};
    std::vector<Step> steps{};
    std::vector<ClassCheck> classes{};
    std::vector<GridCheck> grids{};
    std::vector<ValueCheck> values{};
    /// Anything more, read back the same way.
    std::function<void(CaseContext&)> check = [](CaseContext&) {};
};

/// A row in a failure's message: its name.
void PrintTo(const Case& row, std::ostream* out);

/// Runs a step in the session: its exit status and what it says, and for a step that fails, that
/// the user's folder is as it was, byte for byte. A row's check runs the steps it can only
/// write once its inputs are made (a click on a cell of a grid made by GDAL, say) through it.
void RunStep(const UserSession& session, const Step& step);

/// Runs a row: skipped while it waits or when its store cannot be had; otherwise a fresh user
/// folder and document, the inputs, every step (exit status, what it says), then the checks.
void RunCase(const Case& row);

/// The name of a row in the test's name.
struct CaseName {
    std::string operator()(const testing::TestParamInfo<Case>& info) const;
};

/// Every feature of a class is valid as GEOS judges it.
void ExpectValidShapes(const std::string& dataSource, const std::string& layer);
/// A class holds lines, and every one is in one piece: a path stored in parts reads as broken.
void ExpectLinesInOnePiece(const std::string& dataSource, const std::string& layer);

/// Leaves the first half of a file's bytes, as a copy that was interrupted leaves it.
void CutInHalf(const std::filesystem::path& file);
/// Where the reading of a file cut short stops, as a parse error names it: " (line <its last
/// line>, position " (the position is that of the construct left open on it).
std::string LastLinePlace(const std::filesystem::path& file);

/// The plane that falls 0.5 m a cell to the east from 120 m: every cell drains to its east
/// neighbour, so the grids downstream are known by hand (a cell's accumulation is its column).
std::filesystem::path EastwardPlane(UserSession& session, const std::string& name, int cols,
                                    int rows);

} // namespace platform::testkit::acceptance

/// The table of a deliverable's acceptance cases as one parameterised test.
#define QV_ACCEPTANCE_TABLE(Suite, cases)                                                          \
    class Suite : public testing::TestWithParam<::platform::testkit::acceptance::Case>             \
    {                                                                                              \
    };                                                                                             \
    TEST_P(Suite, RunsAsAUserRunsIt) { ::platform::testkit::acceptance::RunCase(GetParam()); }     \
    INSTANTIATE_TEST_SUITE_P(Table, Suite, testing::ValuesIn(cases),                               \
                             ::platform::testkit::acceptance::CaseName())
