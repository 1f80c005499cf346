#pragma once

#include "app/Clock.h"
#include "app/FileDialogFacade.h"
#include "app/MessageBoxFacade.h"

#include <QString>

#include <functional>

// What the windows take from the outside world. The program passes the real things; tests pass
// a temporary work folder, a recording clock and scripted dialogs.
struct Services
{
    QString workFolder;
    Clock& clock;
    MessageBoxFacade& messages;
    FileDialogFacade& fileDialog;
    // True when this instance may run; false when another one already does.
    std::function<bool()> claimSingleInstance = [] { return true; };
};
