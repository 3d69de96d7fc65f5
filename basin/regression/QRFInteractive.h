#pragma once

#include "basin/regression/QrfCommand.h"

#include <memory>

namespace framework
{
class QvFields;
}
namespace platform::gdb
{
class Row;
}
namespace platform::host
{
class IDocumentEvents;
}

namespace basin::regression
{

/// "Calculate Regression": writes a copy of the regression workbook for the chosen watershed
/// beside the map document (folder "XLSFiles") with the watershed's attributes, its database and
/// table and the copy's own path in cells of one worksheet, and shows the copy; the workbook's
/// formulas compute the flows. The object also follows the map document: when a document opens,
/// a newer configuration file refreshes the document's regression configuration.
class QRFInteractive final : public QrfCommand
{
  public:
    QRFInteractive() : QrfCommand(QrfCommandKind::Interactive) {}
    ~QRFInteractive() override;

    /// Keeps the host application, follows its document's events, looks the framework up and
    /// binds the library to it once.
    void OnCreate(const platform::com::ObjectPtr& hook) override;

    /// The handler of the document's open event: compares the configuration's version in the
    /// document with the configuration file's and refreshes the document's configuration when
    /// the file's is newer. Never shows an error.
    void docEvents_OpenDocument();

  protected:
    void Run() override;

  private:
    /// Writes the filled copy of the workbook at copyPath (every cell checked first, then the
    /// copy written whole) and shows it. Throws what fails; nothing is written then.
    void FillRegressionWorkbook(const platform::gdb::Row& feature, const std::string& workbookPath,
                                framework::QvFields& fields, const std::string& sheetName,
                                const std::string& copyPath);

    std::shared_ptr<platform::host::IDocumentEvents> m_docEvents;
};

} // namespace basin::regression
