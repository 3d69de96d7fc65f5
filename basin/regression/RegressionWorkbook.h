#pragma once

#include <string>

namespace framework
{
class QvProgWorkMgr;
}

namespace basin::regression
{

/// The regression workbook the configuration names: the key EXCELDOCLOCATION of QRFParams as a
/// path, else as a file name in the library folder, else the library folder's
/// "RegressionCalculator.xlsx" (which is not checked). Never throws.
std::string RegressionWorkbookPath(framework::QvProgWorkMgr& manager);

/// Whether a workbook path names a regular file: a folder, a device or a pipe is no workbook.
bool IsWorkbookFile(const std::string& path);

/// "Excel RegressionCalculation File: <path> is not found."
std::string WorkbookNotFoundText(const std::string& path);

} // namespace basin::regression
