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
    // caught from the start but answered only once start-up is over, so that what is written at
    // the close is the settings as read.
    SignalCloser closer([&window] {
        // exit() also ends a loop the splash runs, which would keep the program alive as a window
        // of its own.
        if (window.close())
            QCoreApplication::exit(0);
    });
    if (!window.startUp())
        return 0;
    window.show();
    closer.listen();
    return app.exec();
}
