#pragma once

#include "tools/maptools/MapTool.h"
#include "tools/maptools/frmNextDownIDTrace.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::gdb
{
class Row;
}
namespace platform::host
{
class Layer;
class Map;
} // namespace platform::host

namespace tools::maptools
{

/// Trace Features: follows the identifier relation of one feature layer (a feature's NextDownID
/// holds the NerinID of the next feature downstream) from the feature the user clicks, upstream,
/// downstream or both ways, and selects what it reaches and, on request, the features related
/// to those in chosen related layers. The settings come from frmNextDownIDTrace, shown when the
/// tool is chosen and on every Shift+click. Nothing is written into the data; the object ids of
/// features whose NerinID is Null go to "TraceByAttributes.log" in the document's folder.
class clsNextdownIDTrace final : public MapTool
{
  public:
    std::string Caption() override { return "Trace Features"; }
    std::string Message() override
    {
        return "Left click to select trace feature, shift left click to change the trace "
               "settings";
    }
    std::string Name() override { return "Trace by NextDownID "; }
    std::string Tooltip() override { return "Trace feature by NextDownID attribute"; }
    std::int32_t HelpContextID() override { return 95; }

    void OnClick() override;
    bool OnContextMenu(std::int32_t, std::int32_t) override { return true; }
    void OnMouseDown(std::int32_t button, std::int32_t shift, std::int32_t x,
                     std::int32_t y) override;

    /// Shows the trace settings and takes the trace target from them.
    void InitTool();
    /// The rows reached from pRow through the identifier relation, each once, in the order the
    /// searches reach them: downstream the rows whose identifier (lIDFld) equals the value of
    /// the next-down field (lDownIDFld), upstream the other way round. The relation is read once
    /// from the row's table. The object ids of rows whose followed value is Null are appended
    /// to colNullIDs, each once.
    std::vector<std::shared_ptr<platform::gdb::Row>>
    TraceByIDs(const std::shared_ptr<platform::gdb::Row>& pRow, std::int32_t lIDFld,
               std::int32_t lDownIDFld, bool bUpstream, std::vector<std::int64_t>& colNullIDs);

    std::shared_ptr<platform::host::Map> m_pTraceMap;
    std::shared_ptr<platform::host::Layer> m_pTraceLayer;
    std::int32_t m_lNerinID = -1;
    std::int32_t m_lNextDownID = -1;

  protected:
    std::string FunctionName() override { return "TraceByNextDownID"; }
    std::string HelpTopicFallback() override { return "Trace By NextDownID Attribute"; }

  private:
    void GiveWay();
    std::int32_t CheckTraceTarget();
    void TraceNextDownIDWk(std::int32_t x, std::int32_t y);
    std::int32_t TraceFromFeature(const std::shared_ptr<platform::gdb::Row>& feature);
    void ReportNulls(const std::vector<std::int64_t>& nullIds);

    frmNextDownIDTrace m_form;
    std::vector<std::shared_ptr<platform::host::Layer>> m_layers;
};

} // namespace tools::maptools
