#pragma once

#include <string_view>

namespace platform::ui
{

class HeadlessDriver;

/// Queues dialog answers written as text, one per line (blank lines and lines starting with #
/// are skipped):
///   form frmFillSinks: type txtZLimit=5; choose cboInputs(0)=dem; check chkAll; press cmdOK
///   form frmX: select optYes; key txtName=Enter; dblclick lstFields; rightclick lstFields; close
///   form frmX: rightclick TreeView1=QvLayers (Layers)   (a tree's entry, by caption or key)
///   (steps: choose, pick (by position), type, check [=0|1|2], uncheck, tick (a list entry),
///   select, press, dblclick, rightclick, key (a code or Enter, Esc, Tab), close)
///   msgbox: Yes                     (OK, Cancel, Abort, Retry, Ignore, Yes, No or the number)
///   msgbox "Save the Edits?": No    (the box must show that text)
///   input: some text | input: <cancel>
///   popup: mnuCommands(2) | popup: <dismiss>   (an entry by name or caption)
///   file: /path/to/file | folder: /path | color: 255 | browse: /path/to/basin.gpkg
///   printer: landscape | printer: portrait /path/to/page.pdf | printer: <cancel>
/// A value may be quoted ("a; b") to hold a semicolon. Throws platform::Error naming the line.
void ApplyAnswerScript(std::string_view text, HeadlessDriver& driver);

} // namespace platform::ui
