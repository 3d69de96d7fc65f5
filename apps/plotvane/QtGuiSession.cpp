// The window module of `plotvane gui` (see GuiSession.h): the only part of the host that links
// Qt.
#include "apps/plotvane/GuiSession.h"
#include "platform/host/Application.h"
#include "platform/ui/qt/HostWindow.h"
#include "platform/ui/qt/MapCanvas.h"
#include "platform/ui/qt/QtDriver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace plotvane
{

namespace
{

// Qt keeps the arguments it is given for the whole run.
int argumentCount = 1;
char programName[] = "plotvane";
char* arguments[] = {programName, nullptr};

class QtGuiSession final : public GuiSession
{
  public:
    QtGuiSession();
    ~QtGuiSession() override;
    std::shared_ptr<platform::ui::UiDriver> Driver() const override;
    int Run(const std::shared_ptr<platform::host::Application>& application,
            const std::optional<std::filesystem::path>& document,
            const GuiOptions& options) override;

  private:
    std::unique_ptr<QApplication> m_qt;
    std::shared_ptr<platform::ui::qt::QtDriver> m_driver;
};

QtGuiSession::QtGuiSession()
{
    m_qt = std::make_unique<QApplication>(argumentCount, arguments);
    QApplication::setApplicationDisplayName(platform::host::Application::kTitle);
    m_driver = std::make_shared<platform::ui::qt::QtDriver>();
}

QtGuiSession::~QtGuiSession()
{
    m_driver.reset();
    m_qt.reset();
}

std::shared_ptr<platform::ui::UiDriver> QtGuiSession::Driver() const { return m_driver; }

int QtGuiSession::Run(const std::shared_ptr<platform::host::Application>& application,
                      const std::optional<std::filesystem::path>& document,
                      const GuiOptions& options)
{
    platform::ui::qt::HostWindow window(application, *m_driver);
    if (options.width > 0 && options.height > 0) {
        window.resize(options.width, options.height);
    }
    window.show();
    if (document && !window.OpenDocument(*document)) {
        return 1;
    }
    if (options.screenshot.empty()) {
        return QApplication::exec();
    }
    // The picture waits until the window is laid out and its map drawn at its final size.
    const int before = window.Canvas().Drawings();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000 &&
           (window.Canvas().Drawings() == before || clock.elapsed() < 500)) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    const bool saved = window.grab().save(QString::fromStdString(options.screenshot.string()));
    return saved ? 0 : 1;
}

} // namespace

} // namespace plotvane

extern "C" plotvane::GuiSession* plotvane_start_gui_session()
{
    return new plotvane::QtGuiSession();
}
