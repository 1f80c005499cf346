#pragma once

#include "FakeClock.h"
#include "TestWorkFolder.h"

#include "app/AppState.h"
#include "app/FileDialogFacade.h"
#include "app/Main.h"
#include "app/MessageBoxFacade.h"
#include "app/Services.h"

#include <QAction>

#include <memory>

// The real main window in a temporary work folder, with a recording clock and scripted dialogs.
class MainFixture
{
public:
    struct Options
    {
        QByteArray settingsFile; // written before start-up when not empty
        bool anotherInstance = false;
        bool show = true;
        bool keepStartTimer = false; // the start-up splash stays scheduled
    };

    MainFixture() : MainFixture(Options{}) {}
    explicit MainFixture(const Options& options);
    ~MainFixture();

    Main& main() { return *main_; }
    AppState& state() { return state_; }
    const MainUi& ui() const { return main_->ui(); }
    bool started() const { return started_; }

    // Triggers a menu item by its object name.
    void trigger(const char* actionName);
    QAction* action(const char* name) const;

    TestWorkFolder folder;
    FakeClock clock;
    MessageBoxFacade messages;
    FileDialogFacade fileDialog;

private:
    AppState state_;
    std::unique_ptr<Services> services_;
    std::unique_ptr<Main> main_;
    bool started_ = false;
};
