#include "basin/params/modConst.h"
#include "platform/outside/QrfProject.h"

namespace basin::params::modConst
{

bool OpenRegressionDatabase(platform::outside::QrfProject& pQrfProject, const std::string& sPath)
{
    try {
        pQrfProject.OpenDatabase(sPath);
        return true;
    } catch (...) {
        return false;
    }
}

bool RunRegressionProject(const std::string& sXml, platform::outside::QrfProject& pQrfProject,
                          std::vector<float>& ReturnPeriods, std::vector<double>& Flows,
                          std::vector<double>& StdErrors, std::vector<double>& EquivYears)
{
    try {
        pQrfProject.LoadProject(sXml);
        const auto& scenario = *pQrfProject.Scenarios().at(0);
        // Copied only once everything is read: a failure leaves the caller's arrays alone.
        std::vector<float> periods = scenario.ReturnPeriods();
        std::vector<double> flows = scenario.Flows(), errors = scenario.StandardErrors(),
                            years = scenario.EquivalentYears();
        ReturnPeriods = std::move(periods);
        Flows = std::move(flows);
        StdErrors = std::move(errors);
        EquivYears = std::move(years);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace basin::params::modConst
