#include "MainFixture.h"

#include "app/Settings.h"

#include <QTest>
#include <QTimer>

MainFixture::MainFixture(const Options& options)
{
    messages.setScripted(true);
    fileDialog.setScripted(true);
    if (!options.settingsFile.isEmpty())
        folder.write(QLatin1String(SettingsFileName), options.settingsFile);
    const bool another = options.anotherInstance;
    services_ = std::make_unique<Services>(Services{folder.path(), clock, messages, fileDialog, [another] { return !another; }});
    main_ = std::make_unique<Main>(state_, *services_);
    started_ = main_->startUp();
    if (!options.keepStartTimer)
        main_->findChild<QTimer*>(QStringLiteral("TmrStart"))->stop();
    if (started_ && options.show) {
        main_->show();
        if (!QTest::qWaitForWindowExposed(main_.get()))
            qWarning("main window not exposed");
    }
}

MainFixture::~MainFixture()
{
    // Closing would write the settings file and may ask; tests that want that call close() themselves.
    main_->hide();
}

QAction* MainFixture::action(const char* name) const
{
    auto* found = main_->findChild<QAction*>(QLatin1String(name));
    if (!found)
        qFatal("no action %s", name);
    return found;
}

void MainFixture::trigger(const char* actionName)
{
    QAction* a = action(actionName);
    if (!a->isEnabled())
        qWarning("triggering disabled action %s", actionName);
    a->trigger();
}
