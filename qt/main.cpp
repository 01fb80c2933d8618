#include "qt/AppIcon.h"
#include "qt/CommandLine.h"
#include "qt/DisplayCheck.h"
#include "qt/QtMainWindow.h"
#include "qt/SessionEnd.h"
#include "qt/SingleInstance.h"
#include "qt/StartupNotification.h"

#include <QApplication>
#include <QSettings>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

// When the X connection breaks, Qt says so and ends the process with exit(1) from inside
// the event loop, with no signal or event of its own: the close then runs from exit's
// handlers, while the window and the application object still exist.
corvatine::TscrForm* formToCloseAtExit = nullptr;

void CloseAtExit() {
    if (formToCloseAtExit != nullptr) {
        formToCloseAtExit->FormSessionEnd();
    }
}

} // namespace

int main(int argc, char* argv[]) {
    // A session that ends while the program starts (a large settings file takes a while)
    // is answered by the close once the window is up, not by the signal's default action.
    corvatine::CatchEndingSignals();
    // Answered before any display is needed, so they work in a terminal, over ssh, in scripts.
    const corvatine::CommandLineRequest request =
        corvatine::ParseCommandLine({argv + 1, argv + argc}, CORVATINE_VERSION);
    // Plain stdio: C++ streams would set up the whole standard locale at every start, a few
    // hundred kilobytes of library code kept resident for texts the window never prints.
    if (request.action != corvatine::CommandLineRequest::Action::Run) {
        std::FILE* out =
            request.action == corvatine::CommandLineRequest::Action::Refuse ? stderr : stdout;
        const bool written =
            std::fwrite(request.text.data(), 1, request.text.size(), out) == request.text.size() &&
            std::fflush(out) == 0;
        return written ? corvatine::ExitStatus(request.action) : EXIT_FAILURE;
    }
    corvatine::DisplayCheck displayCheck =
        corvatine::CheckDisplay(request.platform, request.display);
    if (displayCheck.problem) {
        std::fprintf(stderr, "%s\n", displayCheck.problem->c_str());
        return EXIT_FAILURE;
    }
    if (displayCheck.platform) {
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(*displayCheck.platform));
    }

    // Qt takes the launcher's startup notification out of the environment as it starts.
    const std::string startupId = qEnvironmentVariable("DESKTOP_STARTUP_ID").toStdString();
    QApplication application(argc, argv);
    displayCheck.connection.reset();
    const bool onX = QGuiApplication::platformName() == QLatin1String("xcb");
    const QString display =
        onX ? QString::fromStdString(corvatine::XDisplayIdentity(
                  !request.display.empty() ? request.display
                                           : qEnvironmentVariable("DISPLAY").toStdString()))
            : qEnvironmentVariable("WAYLAND_DISPLAY");
    corvatine::SingleInstance instance(
        corvatine::SingleInstanceName(qEnvironmentVariable("XDG_RUNTIME_DIR"), getuid(),
                                      QGuiApplication::platformName() + display));
    if (instance.handOverToRunningInstance()) {
        if (onX) {
            corvatine::EndStartupNotification(request.display, startupId);
        }
        return EXIT_SUCCESS;
    }
    QApplication::setApplicationName(QStringLiteral("Corvatine"));
    QApplication::setApplicationDisplayName(QStringLiteral("Corvatine"));
    QApplication::setWindowIcon(corvatine::AppIcon());
    // The window may be hidden in the notification area while an error box is closed;
    // that must not end the program. Only the window's own close sequence does.
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt's own file and colour dialogs keep their state (last folder, custom colours) in a
    // settings file of their own. Corvatine writes no file but settings.ini, and custom
    // colours last for the run only, so that state is given nowhere to be read or written.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
    // The window's captions are sized for MS Sans Serif; where it is missing, a face of
    // the same widths keeps them from being clipped.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Microsoft Sans Serif"),
                                QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                QStringLiteral("Arial")});

    corvatine::qt::MainWindow scrForm(corvatine::DesktopSeams());
    // From the end of the close on, a later start waits for this process to end, then runs.
    QObject::connect(&scrForm, &corvatine::qt::MainWindow::closed, &instance,
                     &corvatine::SingleInstance::stopAnswering);
    QObject::connect(&scrForm, &corvatine::qt::MainWindow::closed, &application,
                     &QApplication::quit, Qt::QueuedConnection);
    // A second start brings the window back, as the notification-area icon does.
    QObject::connect(&instance, &corvatine::SingleInstance::restoreRequested, &scrForm,
                     [&] { scrForm.form.run([&] { scrForm.form.RestoreMainForm(); }); });

    // The end of the desktop session closes the program as its window's close would, so the
    // choices of the run are kept: a termination signal, or the session manager ending the
    // event loop (its request to save comes first and saves).
    corvatine::SessionEnd sessionEnd;
    bool closedCleanly = true;
    QObject::connect(&sessionEnd, &corvatine::SessionEnd::ending, &scrForm, [&] {
        closedCleanly = scrForm.form.FormSessionEnd();
        // Not quit(): that would offer the window a close of its own, whose failure would
        // show an error box and keep the program running.
        QCoreApplication::exit(closedCleanly ? EXIT_SUCCESS : EXIT_FAILURE);
    });
    QObject::connect(&sessionEnd, &corvatine::SessionEnd::saveRequested, &scrForm,
                     [&] { scrForm.form.FormCommitData(); });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &scrForm,
                     [&] { closedCleanly = scrForm.form.FormSessionEnd() && closedCleanly; });

    scrForm.show();
    // Registered last, so it runs before the exit handlers of what start-up set up.
    formToCloseAtExit = &scrForm.form;
    std::atexit(CloseAtExit);
    const int status = application.exec();
    formToCloseAtExit = nullptr;
    return closedCleanly ? status : EXIT_FAILURE;
}
