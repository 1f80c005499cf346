#include "app/AppState.h"
#include "app/Main.h"
#include "app/Services.h"
#include "app/SignalCloser.h"
#include "app/WorkFolder.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quellomandrite"));
    QApplication::setApplicationVersion(QStringLiteral("1.5"));

    SystemClock clock;
    MessageBoxFacade messages;
    FileDialogFacade fileDialog;
    const QString workFolder = WorkFolderFiles::applicationFolder();
    InstanceLock lock(workFolder);
    Services services{workFolder, clock, messages, fileDialog, [&lock] { return lock.acquire(); }};

    AppState state;
    Main window(state, services);
    // A termination request from the session closes the window as its close box would. It is
    // answered once the event loop runs, so a request during start-up is not lost.
    // Closing ends the program even while the splash, a window of its own, is still up.
    SignalCloser closer([&window] {
        if (window.close())
            QCoreApplication::exit(0);
    });
    if (!window.startUp())
        return 0;
    window.show();
    return app.exec();
}
