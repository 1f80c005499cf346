// The NV registration list as a command on its own: a context made of a plain widget, the few
// controls the list works on and a record of the window steps, with no main window.
#include "FakeClock.h"

#include "app/CommandContext.h"
#include "app/FileDialogFacade.h"
#include "app/MessageBoxFacade.h"
#include "app/UpDown.h"
#include "printer/ops/RegistrationCommands.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace {

// The window's steps as a test sees them: what was asked, nothing drawn.
struct RecordingSteps final : WindowSteps
{
    void layoutStep() override { calls << QStringLiteral("layoutStep"); }
    void showSize() override { calls << QStringLiteral("showSize"); }
    void setFrameSize() override { calls << QStringLiteral("setFrameSize"); }
    void canvasChanged() override { calls << QStringLiteral("canvasChanged"); }
    void refreshFileList() override { calls << QStringLiteral("refreshFileList"); }
    QPoint framePosition() const override { return {}; }
    void setCanvasDraggable(bool draggable) override { draggable_ = draggable; }
    bool canvasDraggable() const override { return draggable_; }

    QStringList calls;
    bool draggable_ = true;
};

// Only the controls the registration list touches, on a plain widget.
struct FakeContext
{
    FakeContext()
    {
        auto button = [this](const char* text) { return new QPushButton(QLatin1String(text), &window); };
        ui.FileList = new QListWidget(&window);
        ui.LstNVBI = new QListWidget(&window);
        ui.LblNum = new QLabel(&window);
        ui.CmdAddFile = button("Add");
        ui.CmdFileUp = button("Up");
        ui.CmdFileDown = button("Down");
        ui.CmdFileDel = button("Del");
        ui.ScrUD = new UpDown(Qt::Vertical, &window);
        ui.ScrLR = new UpDown(Qt::Horizontal, &window);
        ui.StatusPanel = new QLabel(&window);
        menu = new QMenu(&window);
        ui.FileAssist = menu;
        for (QAction** action : {&ui.FileOutput, &ui.SetBISize, &ui.SetDefaultBISize, &ui.SetNVBI, &ui.SetDLBI,
                                 &ui.FileNVBIClear, &ui.FileNVBIPrint, &ui.FilePrinterStatus, &ui.EditRestore})
            *action = menu->addAction(QString());
        ui.SetNVBI->setCheckable(true);
        ui.SetDLBI->setCheckable(true);
        messages.setScripted(true);
        state.DatFileName = QStringLiteral("LOGO");
    }

    QStringList listed() const
    {
        QStringList rows;
        for (int row = 0; row < ui.LstNVBI->count(); ++row)
            rows << ui.LstNVBI->item(row)->text();
        return rows;
    }

    QWidget window;
    QMenu* menu = nullptr;
    MainUi ui;
    AppState state;
    FakeClock clock;
    MessageBoxFacade messages;
    FileDialogFacade fileDialog;
    Services services{QString(), clock, messages, fileDialog};
    RecordingSteps steps;
    CommandContext context{state, services, ui, window, steps};
};

} // namespace

class TestRegistrationCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listsMovesAndDeletesWithoutTheWindow()
    {
        FakeContext f;
        RegistrationCommands commands(f.context);
        commands.connectTo(f.ui);
        QCOMPARE(commands.parent(), &f.window);

        QTest::mouseClick(f.ui.CmdAddFile, Qt::LeftButton);
        QCOMPARE(f.listed(), QStringList{QStringLiteral(" LOGO")});
        QVERIFY(f.ui.FileOutput->isEnabled());
        QVERIFY(!f.ui.SetBISize->isEnabled());
        // A listed image is fixed in the frame.
        QVERIFY(!f.steps.canvasDraggable());

        // The same file again: asked first, No keeps the list as it is.
        f.messages.setNextAnswer(QMessageBox::No);
        commands.add();
        QCOMPARE(f.messages.asked().size(), 1);
        QCOMPARE(f.messages.asked().constFirst().text,
                 QStringLiteral("This file is already registered. Add the file?"));
        QCOMPARE(f.listed().size(), 1);

        f.state.DatFileName = QStringLiteral("SHOP");
        commands.add();
        QCOMPARE(f.listed(), (QStringList{QStringLiteral(" LOGO"), QStringLiteral(" SHOP")}));
        QCOMPARE(commands.entries(), (QStringList{QStringLiteral("LOGO"), QStringLiteral("SHOP")}));

        f.ui.LstNVBI->setCurrentRow(1);
        QCOMPARE(f.ui.LblNum->text(), QStringLiteral("2 / 2"));
        QVERIFY(f.ui.CmdFileUp->isEnabled());
        QVERIFY(!f.ui.CmdFileDown->isEnabled());
        QTest::mouseClick(f.ui.CmdFileUp, Qt::LeftButton);
        QCOMPARE(commands.entries(), (QStringList{QStringLiteral("SHOP"), QStringLiteral("LOGO")}));
        QCOMPARE(f.ui.LblNum->text(), QStringLiteral("1 / 2"));

        QTest::mouseClick(f.ui.CmdFileDel, Qt::LeftButton);
        QTest::mouseClick(f.ui.CmdFileDel, Qt::LeftButton);
        QVERIFY(commands.entries().isEmpty());
        QVERIFY(!f.ui.FileOutput->isEnabled());
        QCOMPARE(f.ui.LblNum->text(), QStringLiteral("0 / 0"));
        // Nothing here needs the viewport or the file list of the window.
        QVERIFY2(f.steps.calls.isEmpty(), qPrintable(f.steps.calls.join(u' ')));
    }

    void sendModesWithoutTheWindow()
    {
        FakeContext f;
        RegistrationCommands commands(f.context);
        commands.connectTo(f.ui);
        f.window.show();
        f.ui.EditRestore->setEnabled(true);
        f.state.Undo.push(QStringLiteral("DSP"), {}, {});

        f.ui.SetDLBI->trigger();
        QVERIFY(!commands.nvMode());
        QVERIFY(f.ui.LstNVBI->isHidden());
        QVERIFY(!f.ui.FileNVBIClear->isEnabled());
        QVERIFY(!f.ui.FileNVBIPrint->isEnabled());
        QVERIFY(f.ui.FilePrinterStatus->isEnabled());
        QCOMPARE(f.ui.StatusPanel->text(), QStringLiteral("Set to Download BitImage"));
        // The undo history is the context's: emptied, and Restore offered no more.
        QCOMPARE(f.state.Undo.UndoCount, 0);
        QVERIFY(!f.ui.EditRestore->isEnabled());

        f.ui.SetNVBI->trigger();
        QVERIFY(commands.nvMode());
        QVERIFY(f.ui.FileNVBIClear->isEnabled() && f.ui.FileNVBIPrint->isEnabled());
        QCOMPARE(f.ui.StatusPanel->text(), QStringLiteral("Set to NV BitImage"));
    }
};

QTEST_MAIN(TestRegistrationCommands)
#include "tst_registrationcommands.moc"
