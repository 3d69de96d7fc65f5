/*
 * Translates between Qt's item widgets and the string keys and row numbers a form works with. A
 * tree entry is known by the string stored in its column 0 under Qt::UserRole, which both the hit
 * test and the marking read. Nothing is kept here between calls: the marks last shown are
 * remembered as dynamic properties on the tree widget itself.
 */
#include "platform/ui/qt/ItemViews.h"

#include <QMimeData>
#include <QPalette>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>

namespace platform::ui::qt
{

std::string TreeKeyAt(const QTreeWidget& tree, QPoint at)
{
    const QTreeWidgetItem* item = tree.itemAt(at);
    return item != nullptr ? item->data(0, Qt::UserRole).toString().toStdString() : std::string{};
}

int ListRowAt(const QTreeWidget& list, QPoint at)
{
    QTreeWidgetItem* item = list.itemAt(at);
    return item != nullptr ? list.indexOfTopLevelItem(item) : -1;
}

std::vector<std::string> DroppedFiles(const QMimeData* data)
{
    std::vector<std::string> files;
    if (data == nullptr || !data->hasUrls()) {
        return files;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            files.push_back(url.toLocalFile().toStdString());
        }
    }
    return files;
}

void ShowTreeMarks(QTreeWidget& tree, const std::string& selectedKey, const std::string& dropKey)
{
    const QString selected = QString::fromStdString(selectedKey);
    const QString drop = QString::fromStdString(dropKey);
    // An unset property reads as an empty string, so qvMarked tells a first call with two empty
    // keys from a repeated one. Entries created after the marks were set stay unmarked until a key
    // changes or qvMarked is reset.
    if (tree.property("qvSelected").toString() == selected &&
        tree.property("qvDrop").toString() == drop && tree.property("qvMarked").toBool()) {
        return;
    }
    tree.setProperty("qvSelected", selected);
    tree.setProperty("qvDrop", drop);
    tree.setProperty("qvMarked", true);
    const QBrush highlight = tree.palette().brush(QPalette::Highlight);
    const QBrush highlightText = tree.palette().brush(QPalette::HighlightedText);
    for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
        QTreeWidgetItem* item = *it;
        const QString key = item->data(0, Qt::UserRole).toString();
        item->setSelected(!selected.isEmpty() && key == selected);
        const bool target = !drop.isEmpty() && key == drop;
        // A default brush takes the highlight off an entry that was the target before.
        item->setBackground(0, target ? highlight : QBrush());
        item->setForeground(0, target ? highlightText : QBrush());
    }
}

} // namespace platform::ui::qt
