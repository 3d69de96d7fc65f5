/*
 * Lets the user walk a catalogue and pick objects from it, or name a new one to save. Open makes a
 * location current, Fill lists its children through the current filter, and Activated and Accept
 * either step into a container or settle the result. Fill keeps m_shown and the rows of m_list in
 * step, so a row number indexes both. m_result is written just before accept(), so a cancelled
 * dialog leaves it as constructed. The request and the catalogue are held by reference and must
 * outlive the dialog.
 */
#include "platform/ui/qt/BrowseDialog.h"

#include "platform/ui/ICatalogProvider.h"
#include "platform/ui/IVgObjectFilter.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <filesystem>

namespace platform::ui::qt
{

namespace
{

QString Q(const std::string& text) { return QString::fromStdString(text); }

QIcon IconOf(const QStyle& style, const CatalogObject& object)
{
    switch (object.kind) {
    case CatalogKind::Folder:
    case CatalogKind::FeatureDataset:
        return style.standardIcon(QStyle::SP_DirIcon);
    case CatalogKind::PersonalGeodatabase:
    case CatalogKind::ConnectionFile:
        return style.standardIcon(QStyle::SP_DriveHDIcon);
    default:
        return style.standardIcon(QStyle::SP_FileIcon);
    }
}

} // namespace

BrowseDialog::BrowseDialog(const BrowseRequest& request, const ICatalogProvider& catalog,
                           QWidget* parent)
    : QDialog(parent), m_request(request), m_catalog(catalog)
{
    setObjectName("browsedialog");
    setWindowTitle(Q(request.title));
    resize(560, 400);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(tr("Look in:"), this), 0, 0);
    m_locationBox = new QComboBox(this);
    m_locationBox->setObjectName("location");
    m_locationBox->setEditable(true);
    grid->addWidget(m_locationBox, 0, 1);
    auto* up = new QToolButton(this);
    up->setObjectName("up");
    up->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    up->setToolTip(tr("Up One Level"));
    grid->addWidget(up, 0, 2);
    m_list = new QListWidget(this);
    m_list->setObjectName("objects");
    m_list->setSelectionMode(request.allowMultiSelect ? QAbstractItemView::ExtendedSelection
                                                      : QAbstractItemView::SingleSelection);
    grid->addWidget(m_list, 1, 0, 1, 3);
    grid->addWidget(new QLabel(tr("Name:"), this), 2, 0);
    m_name = new QLineEdit(this);
    m_name->setObjectName("name");
    grid->addWidget(m_name, 2, 1);
    m_ok = new QPushButton(request.save ? tr("Save") : tr("Add"), this);
    m_ok->setObjectName("ok");
    m_ok->setDefault(true);
    grid->addWidget(m_ok, 2, 2);
    grid->addWidget(new QLabel(tr("Show of type:"), this), 3, 0);
    m_filters = new QComboBox(this);
    m_filters->setObjectName("filters");
    // A null filter still gets an entry, with no text, so that an index in this box is also the
    // index into m_request.filters that Filter() uses.
    for (const auto& filter : request.filters) {
        m_filters->addItem(filter ? Q(filter->Description()) : QString());
    }
    // A default out of range is ignored, and the box stays on its first entry, which Qt made
    // current when it was added.
    if (request.defaultFilter >= 0 && request.defaultFilter < m_filters->count()) {
        m_filters->setCurrentIndex(request.defaultFilter);
    }
    grid->addWidget(m_filters, 3, 1);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName("cancel");
    grid->addWidget(cancel, 3, 2);

    connect(up, &QToolButton::clicked, this, &BrowseDialog::Up);
    connect(m_ok, &QPushButton::clicked, this, &BrowseDialog::Accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Connected after the box is filled: adding the first entry changes the index, and Fill would
    // then ask for the children of a location not set yet.
    connect(m_filters, &QComboBox::currentIndexChanged, this, [this] { Fill(); });
    // activated comes from the user's choice alone, so Open can refill this box without being
    // called again by it.
    connect(m_locationBox, &QComboBox::activated, this,
            [this](int) { Open(m_locationBox->currentText()); });
    // A double click, or Enter on an entry, opens or chooses it.
    connect(m_list, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { Activated(m_list->row(item)); });
    // A container's name is not copied, so a name typed for saving survives a click on a folder.
    // The range check covers a list with no current row, where currentRow() is -1.
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        const int row = m_list->currentRow();
        if (row >= 0 && row < static_cast<int>(m_shown.size()) && !m_shown[row].isContainer) {
            m_name->setText(Q(m_shown[row].name));
        }
    });

    // The start location is a container to show, or an object to show selected in its own.
    std::string start =
        request.startLocation.empty() ? QDir::currentPath().toStdString() : request.startLocation;
    // A start of "/data/roads.shp" that is no container opens "/data" and selects the row with
    // that full name. A start the catalogue does not know takes the same path, and the loop below
    // then finds no row to select.
    const auto object = m_catalog.Describe(start);
    if (object && object->isContainer) {
        Open(Q(start));
    } else {
        Open(Q(std::filesystem::path(start).parent_path().string()));
        for (int row = 0; row < static_cast<int>(m_shown.size()); ++row) {
            if (m_shown[row].fullName == start) {
                m_list->setCurrentRow(row);
            }
        }
    }
}

QString BrowseDialog::Location() const { return Q(m_location.fullName); }

std::shared_ptr<IVgObjectFilter> BrowseDialog::Filter() const
{
    const int index = m_filters->currentIndex();
    // With no filters the index is -1 and the answer is null, which the callers take as "show and
    // accept everything".
    if (index < 0 || index >= static_cast<int>(m_request.filters.size())) {
        return nullptr;
    }
    return m_request.filters[index];
}

bool BrowseDialog::Open(const QString& fullName)
{
    // Checked before anything changes: on false, m_location and the list stay as they were.
    const auto object = m_catalog.Describe(fullName.toStdString());
    if (!object || !object->isContainer) {
        return false;
    }
    m_location = *object;
    m_locationBox->clear();
    // The location and the containers above it, as the dialog's location list shows them.
    for (std::filesystem::path path = object->fullName; !path.empty();) {
        m_locationBox->addItem(Q(path.string()));
        const auto parent = path.parent_path();
        // The parent of a root is the root itself, so without this stop the loop would not end.
        // "/data/maps" gives "/data/maps", "/data" and "/".
        if (parent == path) {
            break;
        }
        path = parent;
    }
    m_locationBox->setCurrentIndex(0);
    Fill();
    return true;
}

void BrowseDialog::Fill()
{
    m_list->clear();
    m_shown.clear();
    const auto filter = Filter();
    for (const CatalogObject& child : m_catalog.Children(m_location)) {
        // Containers stay in view so the user can open them; the rest as the filter says.
        if (filter && !child.isContainer && !filter->CanDisplayObject(child)) {
            continue;
        }
        m_shown.push_back(child);
        auto* item = new QListWidgetItem(IconOf(*style(), child), Q(child.name), m_list);
        item->setToolTip(Q(child.category));
    }
}

void BrowseDialog::Up()
{
    const auto parent = std::filesystem::path(m_location.fullName).parent_path();
    // Nothing happens at a root or at a location whose path has no part above it.
    if (!parent.empty() && parent != std::filesystem::path(m_location.fullName)) {
        Open(Q(parent.string()));
    }
}

void BrowseDialog::Activated(int row)
{
    if (row < 0 || row >= static_cast<int>(m_shown.size())) {
        return;
    }
    // A copy, because Open refills m_shown and a reference into it would dangle.
    const CatalogObject object = m_shown[row];
    const auto filter = Filter();
    int doubleClick = 0;
    // In a save dialog nothing is chosen by activation: a container opens and any other object is
    // left alone.
    const bool choosable =
        !m_request.save && (!filter || filter->CanChooseObject(object, doubleClick));
    // A choosable container is opened all the same unless the filter set doubleClick to
    // kDoubleClickChooseOk.
    if (choosable && (doubleClick == kDoubleClickChooseOk || !object.isContainer)) {
        // Accept reads the selection and not a row, so the activated row has to be made current
        // first.
        m_list->setCurrentRow(row);
        Accept();
        return;
    }
    if (object.isContainer) {
        Open(Q(object.fullName));
    }
}

void BrowseDialog::Accept()
{
    const auto filter = Filter();
    std::vector<CatalogObject> chosen;
    for (QListWidgetItem* item : m_list->selectedItems()) {
        chosen.push_back(m_shown[static_cast<std::size_t>(m_list->row(item))]);
    }
    if (m_request.save) {
        const std::string name = m_name->text().trimmed().toStdString();
        // Save with no name typed and one container selected steps into that container.
        if (name.empty() && chosen.size() == 1 && chosen.front().isContainer) {
            Open(Q(chosen.front().fullName));
            return;
        }
        bool exists = false;
        // An empty name is refused before the filter is asked, with the same warning as a name the
        // filter rejects.
        if (name.empty() || (filter && !filter->CanSaveObject(m_location, name, exists))) {
            QMessageBox::warning(this, windowTitle(),
                                 tr("\"%1\" cannot be saved here.").arg(Q(name)));
            return;
        }
        // A save returns the location and the new name; objects selected in the list play no part.
        m_result.objects = {m_location};
        m_result.newName = name;
        m_result.activeFilter = filter;
        accept();
        return;
    }
    // The typed name counts when nothing is selected. It is joined to the location, so "roads.shp"
    // in "/data" becomes "/data/roads.shp", while an absolute path replaces the location.
    if (chosen.empty() && !m_name->text().isEmpty()) {
        const auto typed = m_catalog.Describe(
            (std::filesystem::path(m_location.fullName) / m_name->text().toStdString()).string());
        if (typed) {
            chosen.push_back(*typed);
        }
    }
    if (chosen.empty()) {
        return;
    }
    // One refused object stops the whole choice, before m_result is touched.
    for (const CatalogObject& object : chosen) {
        int doubleClick = 0;
        if (!filter || filter->CanChooseObject(object, doubleClick)) {
            continue;
        }
        if (chosen.size() == 1 && object.isContainer) {
            Open(Q(object.fullName)); // a container that cannot be chosen is opened instead
            return;
        }
        QMessageBox::warning(this, windowTitle(),
                             tr("\"%1\" cannot be chosen here.").arg(Q(object.name)));
        return;
    }
    m_result.objects = chosen;
    m_result.activeFilter = filter;
    accept();
}

} // namespace platform::ui::qt
