#pragma once

#include <QPoint>
#include <string>
#include <vector>

class QMimeData;
class QTreeWidget;

namespace platform::ui::qt
{

/// The key of the tree entry at a point of the tree's viewport; "" for none.
std::string TreeKeyAt(const QTreeWidget& tree, QPoint at);
/// The row of the list view at a point of its viewport; -1 for none.
int ListRowAt(const QTreeWidget& list, QPoint at);
/// The local files a drag from outside carries, by their full paths; none when it carries no
/// file of this machine.
std::vector<std::string> DroppedFiles(const QMimeData* data);
/// Shows the selected entry and the target of a drag (highlighted) as the form has them; only
/// walks the tree when either changed.
void ShowTreeMarks(QTreeWidget& tree, const std::string& selectedKey, const std::string& dropKey);

} // namespace platform::ui::qt
