#pragma once

namespace framework::common
{
class dCollection;
}

namespace framework
{

class QvProgWorkMgr;

/// The "Set Workspace" dialog as the target-location check drives it: initialised with the
/// locations, the configuration, the map, the help topic and the title, shown modally, and read
/// through its acceptance. The dialog stores accepted locations through the manager's setters.
class ISetWorkspaceDialog
{
  public:
    virtual ~ISetWorkspaceDialog() = default;

    /// Shows a fresh dialog for dParams ("VectorLocation", "RasterLocation",
    /// "TimeSeriesLocation", "ConfigNodeName", "HelpTopic", "Title", "LocationPath",
    /// "MapName"); true when the user pressed OK and the locations were stored.
    virtual bool Show(QvProgWorkMgr& manager, common::dCollection& dParams) = 0;
};

} // namespace framework
