/*
 * Tells whether a path leads to an existing regular file, following symbolic links, and words the
 * message for one that does not.
 */
#include "basin/regression/RegressionWorkbook.h"

#include <sys/stat.h>

namespace basin::regression
{

bool IsWorkbookFile(const std::string& path)
{
    struct stat info {
    };
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string WorkbookNotFoundText(const std::string& path)
{
    return "Excel RegressionCalculation File: " + path + " is not found.";
}

} // namespace basin::regression
