#pragma once

#include "platform/ui/DialogRequests.h"

#include <QDialog>
#include <vector>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace platform::ui
{
class ICatalogProvider;
}

namespace platform::ui::qt
{

/// The catalogue browse dialog: a location, the objects in it that the chosen filter shows,
/// the filters, a name box for a save dialog, Add (or Save) and Cancel. Opening a container
/// (double click, or Add on a container the filter does not let choose) shows its content;
/// Up goes to the container above. Add returns the objects chosen when the filter lets choose
/// every one; Save returns the location and the name when the filter lets save there.
class BrowseDialog : public QDialog
{
    Q_OBJECT

  public:
    BrowseDialog(const BrowseRequest& request, const ICatalogProvider& catalog, QWidget* parent);

    const BrowseResult& Result() const { return m_result; }
    /// The location shown (a container's full name).
    QString Location() const;
    /// Shows a location (a container's full name); false when the catalogue does not know it.
    bool Open(const QString& fullName);

  private:
    void Fill();
    void Up();
    void Accept();
    void Activated(int row);
    std::shared_ptr<IVgObjectFilter> Filter() const;

    const BrowseRequest& m_request;
    const ICatalogProvider& m_catalog;
    CatalogObject m_location;
    std::vector<CatalogObject> m_shown;
    BrowseResult m_result;
    QComboBox* m_locationBox = nullptr;
    QListWidget* m_list = nullptr;
    QComboBox* m_filters = nullptr;
    QLineEdit* m_name = nullptr;
    QPushButton* m_ok = nullptr;
};

} // namespace platform::ui::qt
