#pragma once

#include <QObject>
#include <QStringList>

class CommandContext;
struct MainUi;

// The NV registration list (Add, Del, Up, Down and the list's own clicks) and the send mode
// items of the Set menu.
class RegistrationCommands final : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxEntries = 20;

    explicit RegistrationCommands(CommandContext& context);

    void connectTo(const MainUi& ui);

    void add();
    void listClick();
    void del();
    void up();
    void down();
    void setNvMode();
    void setDownloadMode();

    bool nvMode() const;
    // The entries in list order, trimmed: the names of the files a batch sends.
    QStringList entries() const;

private:
    void select(int row);
    static void setNvItemsEnabled(const MainUi& ui, bool enabled);

    CommandContext& ctx_;
};
