#include "basin/regression/RegressionWorkbook.h"

#include "basin/params/Basinkit9Context.h"
#include "framework/ProgWorkMgr.h"

#include <sys/stat.h>

namespace basin::regression
{

bool IsWorkbookFile(const std::string& path)
{
    struct stat info {
    };
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string RegressionWorkbookPath(framework::QvProgWorkMgr& manager)
{
    const std::string folder = params::Basinkit9Context::Instance().sDllPath;
    const std::string fallback = folder + "RegressionCalculator.xlsx";
    try {
        std::string config = params::Basinkit9Context::Instance().sConfigName;
        const std::string configured =
            manager.GetFunctionParam(config, "QRFParams", "EXCELDOCLOCATION");
        if (configured.empty())
            return fallback;
        if (IsWorkbookFile(configured))
            return configured;
        if (IsWorkbookFile(folder + configured))
            return folder + configured;
    } catch (const std::exception&) {
    }
    return fallback;
}

std::string WorkbookNotFoundText(const std::string& path)
{
    return "Excel RegressionCalculation File: " + path + " is not found.";
}

} // namespace basin::regression
