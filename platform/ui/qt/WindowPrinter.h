#pragma once

#include "platform/ui/DialogRequests.h"

#include <memory>
#include <optional>

class QPrinter;
class QWidget;

namespace platform::ui::qt
{

/// The printer of the window driver: Qt's printer dialog, and a window drawn onto one page as
/// vectors (text stays text in a PDF) at its size on screen. The dialog's other settings (paper,
/// copies) stay with the printer for the pages printed after it.
class WindowPrinter
{
  public:
    WindowPrinter();
    ~WindowPrinter();

    std::optional<PrinterChoice> ShowDialog(const PrinterChoice& initial, QWidget* parent);
    /// Draws the window, frame of its own widgets included, with its top left corner at the job's
    /// position; screenDpi converts the window's pixels to inches. Throws platform::Error when the
    /// printer cannot take the page.
    void Print(QWidget& window, const PrintJob& job, double screenDpi);

  private:
    void Apply(const PrinterChoice& choice);

    std::unique_ptr<QPrinter> m_printer;
};

} // namespace platform::ui::qt
