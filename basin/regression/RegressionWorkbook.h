#pragma once

#include <string>

namespace basin::regression
{

/// Whether a workbook path names a regular file: a folder, a device or a pipe is no workbook.
bool IsWorkbookFile(const std::string& path);

/// "Excel RegressionCalculation File: <path> is not found."
std::string WorkbookNotFoundText(const std::string& path);

} // namespace basin::regression
