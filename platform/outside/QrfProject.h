#pragma once

#include "platform/com/Object.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::com
{
class ComponentRegistry;
}

namespace platform::outside
{

/// A regression parameter of a region: its code (which is also its label), the range the
/// equations were fitted on and its unit. The area parameter takes the scenario's drainage area.
struct QrfParameter {
    std::int32_t id = 0;
    std::string code;
    std::string label;
    double minimum = 0;
    double maximum = 0;
    std::string units;
    bool isArea = false;
};

/// One term B x T(value) of an equation; T is log10 or the value itself.
struct QrfCoefficient {
    std::int32_t parameterId = 0;
    double b = 0;
    bool log10 = false;
};

/// One flow statistic of a region: log10 Q = B0 + sum of its terms, with its standard error of
/// estimate (SEE, percent), standard error of prediction (SEP, log10 units), estimation error
/// (percent) and equivalent years of record.
struct QrfDepVar {
    std::int32_t seq = 0;
    std::string name;
    float returnPeriod = 0;
    double b0 = 0, see = 0, sep = 0, est = 0, eqYears = 0;
    std::vector<QrfCoefficient> coefficients;
};

struct QrfRegion {
    std::int32_t id = 0;
    std::string name;
    /// In the database's order of their identifiers.
    std::vector<QrfParameter> parameters;
    /// In the order of their SEQ.
    std::vector<QrfDepVar> depVars;
};

struct QrfState {
    std::string code;
    std::string name;
    std::vector<std::shared_ptr<const QrfRegion>> regions;
};

/// A region of a loaded scenario: the library's region and the area its document gave it.
struct QrfScenarioRegion {
    std::shared_ptr<const QrfRegion> region;
    double area = 0;
};

/// The results of one QRFproject document. Every array has one element per flow statistic in the
/// order of the first region's statistics; with several regions each figure is the sum of the
/// regions' figures weighted by their share of the regions' areas.
class QrfScenario
{
  public:
    double Area() const noexcept { return m_area; }
    const std::vector<QrfScenarioRegion>& Regions() const noexcept { return m_regions; }
    const std::vector<float>& ReturnPeriods() const noexcept { return m_returnPeriods; }
    const std::vector<double>& Flows() const noexcept { return m_flows; }
    const std::vector<double>& StandardErrors() const noexcept { return m_standardErrors; }
    const std::vector<double>& EquivalentYears() const noexcept { return m_equivalentYears; }
    /// 100 sqrt(exp((ln 10 x SEP)^2) - 1) percent.
    const std::vector<double>& PredictionErrors() const noexcept { return m_predictionErrors; }
    const std::vector<double>& EstimationErrors() const noexcept { return m_estimationErrors; }
    /// The 90 % interval of each flow, Q 10^(-1.645 SEP) to Q 10^(1.645 SEP); throws
    /// platform::Error when a region's statistic has no SEP (0).
    std::vector<std::array<double, 2>> PredictionIntervals() const;

  private:
    friend class QrfProject;
    double m_area = 0;
    std::vector<QrfScenarioRegion> m_regions;
    std::vector<double> m_weights;
    std::vector<float> m_returnPeriods;
    std::vector<double> m_flows, m_standardErrors, m_equivalentYears, m_predictionErrors,
        m_estimationErrors;
    /// Per region, per statistic: the region's own flow and SEP.
    std::vector<std::vector<double>> m_regionFlows, m_regionSeps;
};

/// The regional regression program, "libQuiverelDB.qrfProject": states, regions, parameters and
/// flow equations from a regression database (tables REGIONS, States, "[PARAMETERS ]", DEPVARS
/// and COEFFICIENTS; README.md), and the flows of a QRFproject document computed from them.
class QrfProject final : public virtual com::Object
{
  public:
    static constexpr const char* kProgId = "libQuiverelDB.qrfProject";

    QrfProject();
    ~QrfProject() override;

    /// Options are accepted and kept; the library shows no messages in any case.
    void SetOption(const std::string& name, std::int32_t value, const std::string& section);
    /// Reads the regression database: a path, or a path followed by ";PWD=" and a password (the
    /// database has none; the password is neither used nor shown). Throws platform::Error naming
    /// the file and the table or value it could not read; the project then stays as it was.
    void OpenDatabase(const std::string& text);
    bool IsOpen() const noexcept { return m_open; }

    /// Computes the flows of a QRFproject document into a new scenario 1. Throws platform::Error
    /// for a text that is not such a document, an unknown state or region, or a value an
    /// equation needs that is missing, empty or not a number; the scenarios then stay as they
    /// were.
    void LoadProject(const std::string& document);
    const std::vector<std::shared_ptr<const QrfScenario>>& Scenarios() const noexcept
    {
        return m_scenarios;
    }

    /// The state of the code (trimmed); nothing for a code the database does not hold.
    std::shared_ptr<const QrfState> State(const std::string& code) const;
    const std::vector<std::shared_ptr<const QrfState>>& States() const noexcept { return m_states; }

  private:
    bool m_open = false;
    std::vector<std::shared_ptr<const QrfState>> m_states;
    std::vector<std::shared_ptr<const QrfScenario>> m_scenarios;
    std::vector<std::pair<std::string, std::int32_t>> m_options;
};

/// Registers the project under its ProgID.
void RegisterRegressionLibrary(com::ComponentRegistry& registry);

} // namespace platform::outside
