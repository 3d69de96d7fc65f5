#include "platform/ui/qt/WindowPrinter.h"

#include "platform/com/Error.h"

#include <QPageLayout>
#include <QPainter>
#include <QPicture>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

namespace platform::ui::qt
{

namespace
{
constexpr const char* kSource = "platform::ui::qt::WindowPrinter";
constexpr double kTwipsPerInch = 1440.0;

PrinterChoice ChoiceOf(const QPrinter& printer)
{
    return PrinterChoice{printer.printerName().toStdString(),
                         printer.pageLayout().orientation() == QPageLayout::Landscape ? 2 : 1,
                         printer.outputFormat() == QPrinter::PdfFormat
                             ? printer.outputFileName().toStdString()
                             : std::string{}};
}
} // namespace

WindowPrinter::WindowPrinter() : m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution)) {}

WindowPrinter::~WindowPrinter() = default;

void WindowPrinter::Apply(const PrinterChoice& choice)
{
    if (!choice.outputFile.empty()) {
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        m_printer->setOutputFileName(QString::fromStdString(choice.outputFile));
    } else if (!choice.printer.empty()) {
        m_printer->setOutputFormat(QPrinter::NativeFormat);
        m_printer->setPrinterName(QString::fromStdString(choice.printer));
    }
    m_printer->setPageOrientation(choice.orientation == 2 ? QPageLayout::Landscape
                                                          : QPageLayout::Portrait);
}

std::optional<PrinterChoice> WindowPrinter::ShowDialog(const PrinterChoice& initial,
                                                       QWidget* parent)
{
    Apply(initial);
    QPrintDialog dialog(m_printer.get(), parent);
    dialog.setObjectName("printdialog");
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return ChoiceOf(*m_printer);
}

void WindowPrinter::Print(QWidget& window, const PrintJob& job, double screenDpi)
{
    Apply(job.printer);
    if (m_printer->outputFormat() == QPrinter::NativeFormat && m_printer->printerName().isEmpty()) {
        throw Error(errors::kGeneric, kSource,
                    "No printer is set up; print to a PDF file instead.");
    }
    QPainter painter;
    if (!painter.begin(m_printer.get())) {
        throw Error(errors::kGeneric, kSource,
                    "The printer \"" + ChoiceOf(*m_printer).printer + "\" refused the page.");
    }
    const double dotsPerInch = m_printer->resolution();
    painter.translate(job.leftTwips * dotsPerInch / kTwipsPerInch,
                      job.topTwips * dotsPerInch / kTwipsPerInch);
    // Qt renders a widget onto a printer through one page-sized bitmap; recorded into a picture
    // first, the window reaches the page as drawing commands. A picture played on a device
    // scales itself from its own resolution (Qt's default) to the device's; only the screen's
    // own resolution is left to put right, so the page shows the window at its size on screen.
    QPicture picture;
    {
        QPainter recorder(&picture);
        window.render(&recorder, QPoint(), QRegion(),
                      QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    const double own = picture.logicalDpiX();
    painter.scale(own / screenDpi, own / screenDpi);
    painter.drawPicture(0, 0, picture);
    if (!painter.end()) {
        throw Error(errors::kGeneric, kSource, "The page could not be sent to the printer.");
    }
}

} // namespace platform::ui::qt
