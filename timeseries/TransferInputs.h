#pragma once

#include <memory>
#include <string>

namespace framework
{
class QvProgWorkMgr;
class QvUtilsGen;
} // namespace framework
namespace framework::common
{
class dCollection;
}
namespace platform::gdb
{
class FeatureClass;
class Table;
class Workspace;
} // namespace platform::gdb

namespace timeseries
{

/// What both transfers take from their parameter collection: the framework manager (or none:
/// the library's own GIS helper is used), its GIS helper, the workspace given or opened from
/// its path, and that path.
struct TransferInputs {
    std::shared_ptr<framework::QvProgWorkMgr> progMgr;
    framework::QvUtilsGen* utils = nullptr;
    std::shared_ptr<platform::gdb::Workspace> workspace;
    std::string workspacePath;

    static TransferInputs From(const framework::common::dCollection& dParams);

    /// The feature class named by the parameter `key`; throws platform::Error naming the
    /// parameter and the name when the workspace has none of that name.
    std::shared_ptr<platform::gdb::FeatureClass>
    FeatureClass(const framework::common::dCollection& dParams, const std::string& key) const;
    /// The index of a field of the class; throws platform::Error naming the field, the class and
    /// the parameter it came from when the class has none.
    static int RequireField(const platform::gdb::Table& table, const std::string& field,
                            const std::string& what);
};

/// The error convention's "<number>, <description>" of an exception.
std::string ErrorText(const std::exception& error);

} // namespace timeseries
