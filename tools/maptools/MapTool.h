#pragma once

#include "platform/geometry/Point.h"
#include "platform/host/ITool.h"
#include "tools/shell/QuellithCommand.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform::host
{
class Map;
}

namespace tools::maptools
{

/// What every map tool of the library shares: the shell's command pattern (creation keeps the
/// application, binds the framework once per library and reads the help topic), the tool
/// members that do nothing (Cursor 0, Deactivate true, no context menu of its own), and the map
/// point of a mouse position. Each tool gives its activation (OnClick) and its mouse handlers.
class MapTool : public shell::QuellithCommand, public platform::host::ITool
{
  public:
    std::int32_t Cursor() override { return 0; }
    bool Deactivate() override { return true; }
    bool OnContextMenu(std::int32_t, std::int32_t) override { return false; }
    void OnDblClick() override {}
    void OnKeyDown(std::int32_t, std::int32_t) override {}
    void OnKeyUp(std::int32_t, std::int32_t) override {}
    void OnMouseDown(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void OnMouseMove(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void OnMouseUp(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void Refresh(std::intptr_t) override {}

  protected:
    /// The map point of a device position, through the display transformation of the focus
    /// map's display. Throws platform::Error when the document has no focus map.
    platform::geometry::Point MapPointAt(std::int32_t x, std::int32_t y) const;
    /// The map point of a device position that lies within the data of the focus map (the
    /// extent of its layers). A point outside them is refused: the user is told it is outside
    /// of the available data (titled), the click's run fails with that, and nothing is given.
    std::optional<platform::geometry::Point> DataPointAt(std::int32_t x, std::int32_t y,
                                                         const std::string& title) const;
    /// The focus map of the application's document; nothing without one.
    std::shared_ptr<platform::host::Map> FocusMap() const;
    /// Sets the host's mouse cursor (platform::host::kCursorBusy, kCursorCrosshair).
    void SetCursor(int code) const;
    /// IsDocumentSaved of the library's GIS helper on the tool's own application, not silent.
    bool DocumentSaved(const std::string& title) const;
    /// The activation of the tools that store what a click gives: the page layout is refused
    /// (titled with the caption), else an unsaved document gets its reminder (titled as given);
    /// the tool stays active either way. An error shows "CommandClick:" and its description.
    void ActivateWithSaveReminder(const std::string& title);
};

} // namespace tools::maptools
