#include "app/Main.h"
#include "app/AppState.h"
#include "app/Services.h"
#include "app/SignalCloser.h"
#include "app/WorkFolder.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quellomandrite"));
    QApplication::setApplicationVersion(QStringLiteral(QM_VERSION_TEXT));

    // The desktop entry and the icon theme know the program by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quellomandrite.Quellomandrite"));
    QIcon icon;
    for (const int size : {48, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);

    SystemClock clock;
    MessageBoxFacade messages;
    FileDialogFacade fileDialog;
    const WorkFolder::Prepared place =
        WorkFolder::prepare(WorkFolder::Inputs::fromEnvironment(WorkFolderFiles::applicationFolder()));
    if (!place.error.isEmpty()) {
        std::fprintf(stderr, "quellomandrite: %s\n", qPrintable(place.error));
        // Nobody could answer a box on a platform without a screen.
        if (QGuiApplication::platformName() != u"offscreen" && QGuiApplication::platformName() != u"minimal")
            messages.tell(nullptr, place.error, QStringLiteral("Work Folder"), QMessageBox::Critical);
        return 1;
    }
    const QString workFolder = place.path;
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
    if (!window.startUp()) {
        std::fprintf(stderr, "quellomandrite: already running for this work folder: %s\n", qPrintable(workFolder));
        return 0;
    }
    window.show();
    // A picture handed over by the desktop (Open With) opens as File > Open opens a chosen one.
    if (const QStringList arguments = QApplication::arguments().mid(1); !arguments.isEmpty()) {
        const QString picture = QFileInfo(arguments.constFirst()).absoluteFilePath();
        QTimer::singleShot(0, &window, [&window, &fileDialog, picture] {
            fileDialog.setScripted(true);
            fileDialog.setNextFileName(picture);
            if (QAction* open = window.findChild<QAction*>(QStringLiteral("FileOpen")))
                open->trigger();
            fileDialog.setScripted(false);
        });
    }
    closer.listen();
    return app.exec();
}
