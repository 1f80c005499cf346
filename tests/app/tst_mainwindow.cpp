#include "DialogDriver.h"
#include "MainFixture.h"

#include "app/DlgTitle.h"
#include "app/UpDown.h"
#include "bitimage/CanvasView.h"

#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>

namespace {

// "name|caption|checkmark|enabled" for each item of a menu, separators as "-".
QStringList describe(const QMenu* menu)
{
    QStringList items;
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            items << QStringLiteral("-");
            continue;
        }
        const QString mark = !a->isCheckable() ? QString()
                             : a->isChecked()  ? QStringLiteral("[x]")
                                               : QStringLiteral("[ ]");
        items << QStringLiteral("%1|%2|%3|%4").arg(a->objectName(), a->text(), mark, a->isEnabled() ? "on" : "off");
    }
    return items;
}

int innerHeight(Main& main)
{
    return main.centralWidget()->height() + main.statusBar()->height();
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every item of every menu, the menu bar's titles included, has its own access key.
    void everyMenuItemHasItsOwnAccessKey()
    {
        MainFixture f;
        QList<QPair<QString, QList<QAction*>>> menus{{QStringLiteral("menu bar"), f.main().menuBar()->actions()}};
        for (const QMenu* menu : f.main().findChildren<QMenu*>())
            menus.append({menu->objectName(), menu->actions()});
        QVERIFY(menus.size() >= 8);
        for (const auto& [menu, actions] : menus) {
            QSet<QChar> keys;
            for (const QAction* action : actions) {
                if (action->isSeparator())
                    continue;
                const QString text = action->text();
                const qsizetype at = text.indexOf(u'&');
                QVERIFY2(at >= 0 && at + 1 < text.size() && text[at + 1] != u'&',
                         qPrintable(menu + QStringLiteral(": no access key in ") + text));
                const QChar key = text[at + 1].toLower();
                QVERIFY2(!keys.contains(key), qPrintable(menu + QStringLiteral(": ") + key + QStringLiteral(" twice")));
                keys.insert(key);
            }
        }
    }

    void captionAndFont()
    {
        MainFixture f;
        QCOMPARE(f.main().windowTitle(), QStringLiteral("Quellomandrite to Flash Memory for Orvane Printers"));
        QCOMPARE(f.main().font().family(), QStringLiteral("Times New Roman"));
        QCOMPARE(f.main().font().pointSizeF(), 11.25);
        // Liberation Serif stands in with the same metrics.
        QCOMPARE(QFontInfo(f.main().font()).family(), QStringLiteral("Liberation Serif"));
    }

    void menuBarTitles()
    {
        MainFixture f;
        QStringList titles;
        for (const QAction* a : f.main().menuBar()->actions())
            titles << a->text() + (a->isEnabled() ? "" : " (off)");
        QCOMPARE(titles, QStringList({"&File", "&Set", "&Edit (off)", "&View", "&Help"}));
    }

    void menus_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("File") << "MenuFile"
                              << QStringList{"FileNew|&New||on",
                                             "FileOpen|&Open ...||on",
                                             "FileOpenRecent|Open &Recent||off",
                                             "FilePaste|&Paste Picture||on",
                                             "-",
                                             "FileSave|&Save||off",
                                             "FileSaveNew|Save &as ...||off",
                                             "-",
                                             "FileOutput|Send &Data ...||off",
                                             "FileAssist|Assis&t||on",
                                             "-",
                                             "PrgEnd|E&xit||on"};
        QTest::newRow("Assist") << "FileAssist"
                                << QStringList{"FileNVBIClear|NV&BitImage Clear||on", "-",
                                               "FileNVBIPrint|NVBitImage &Print||on", "-",
                                               "FilePrinterStatus|Printer &Status||on"};
        QTest::newRow("Set") << "MenuSet"
                             << QStringList{"SetNVBI|&NV BitImage|[x]|on",
                                            "SetDLBI|&Download BitImage|[ ]|on",
                                            "-",
                                            "SetBISize|&BitImage Size ...||on",
                                            "SetScrValue|Scroll &Value ...||on",
                                            "SetPictureDots|&Picture Dots ...||on",
                                            "-",
                                            "SetInterface|&Interface ...||on",
                                            "SetPrinterCommands|Printer &Commands||on",
                                            "-",
                                            "SetDefaultSize|Standard Display &Size||on",
                                            "SetDefaultBISize|Standard BitI&mage Size||on",
                                            "-",
                                            "SetBIMode0|N&ormal size|[x]|on",
                                            "SetBIMode1|Double &Width size|[ ]|on",
                                            "SetBIMode2|Double &Height size|[ ]|on",
                                            "SetBIMode3|&Quadruple size|[ ]|on"};
        QTest::newRow("Printer Commands") << "SetPrinterCommands"
                                          << QStringList{"SetBitImageCommands|&Bit Image (FS q, GS *)|[x]|on",
                                                         "SetGraphicsCommands|&Graphics (GS ( L, GS v 0)|[ ]|on"};
        QTest::newRow("Edit") << "MenuEdit"
                              << QStringList{"EditRestore|Re&store||off",
                                             "EditRedo|Red&o||off",
                                             "-",
                                             "EditReverse|&Reverse|[ ]|on",
                                             "-",
                                             "Edit90turn|&90 degree turn||on",
                                             "Edit180turn|&180 degree turn||on",
                                             "Edit270turn|&270 degree turn||on",
                                             "EditHturn|&Horizontal turn||on",
                                             "EditVturn|&Vertical turn||on",
                                             "-",
                                             "EditReduction|Re&duction ...||on",
                                             "-",
                                             "EditExpand|&Expand ...||on"};
        QTest::newRow("View") << "MenuView"
                              << QStringList{"ViewScrollBar|View of &Scroll bar|[x]|on",
                                             "ViewDisplaySize|View of &Display Size|[x]|on",
                                             "-",
                                             "ViewInitDisplay|&Init Display Size||on",
                                             "-",
                                             "ViewAutoBISize|&Auto Picture size|[x]|on",
                                             "ViewShowDots|Show D&ots|[ ]|on",
                                             "-",
                                             "ViewWorkFolder|View of &Work folder||on",
                                             "-",
                                             "ViewZoomIn|&Zoom In||on",
                                             "ViewZoomOut|Zoom O&ut||on",
                                             "ViewActualSize|A&ctual Size||on",
                                             "ViewFitToWindow|&Fit to Window||on",
                                             "-",
                                             "ViewSendHistory|Send &History||on"};
        QTest::newRow("Help") << "MenuHelp"
                              << QStringList{"HelpManual|&Manual||on", "HelpVersion|&Version Information ...||on"};
    }

    void menus()
    {
        QFETCH(QString, menu);
        QFETCH(QStringList, items);
        MainFixture f;
        const auto* m = f.main().findChild<QMenu*>(menu);
        QVERIFY(m);
        QCOMPARE(describe(m), items);
    }

    void startupShowsTheInterfaceAndAnEmptyImage()
    {
        MainFixture f;
        QCOMPARE(f.ui().LblInterface->text(), QStringLiteral(" I/F=COM1:  19200,N,8,1,DTR/DSR"));
        QCOMPARE(f.ui().LblNum->text(), QStringLiteral("0 / 0"));
        QCOMPARE(f.ui().LblBISize->text(), QStringLiteral(" 256 x 192"));
        QCOMPARE(f.ui().PicSelBI->size(), QSize(258, 194));
        QCOMPARE(f.ui().FileList->toolTip(), QStringLiteral("Registration Bit Image Files"));
        QVERIFY(!f.ui().PrBar->isVisible());
        QVERIFY(f.ui().FileList->isVisible());
        QCOMPARE(f.main().size(), QSize(534, 370)); // 8010 x 5550 twips
        QCOMPARE(f.ui().TmrStart->interval(), 200);
    }

    void startupTakesTheSettingsFile()
    {
        MainFixture f({"Quellomandrite    12-01-2026\r\nInterface=L\r\nLANIP=10.0.0.9\r\nBIWidth=104\r\n"
                       "BIHeight=56\r\nDspWidth=9000\r\nDspHeight=6000\r\n"});
        QCOMPARE(f.ui().LblInterface->text(), QStringLiteral(" I/F=LAN I/F  IP=10.0.0.9 Port=9100"));
        QCOMPARE(f.ui().LblBISize->text(), QStringLiteral(" 104 x 56"));
        QCOMPARE(f.ui().PicSelBI->size(), QSize(106, 58));
        QCOMPARE(f.main().sizeTwips(), QSize(9000, 6000));
    }

    void designPlaces_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("place");
        QTest::newRow("FileList") << "FileList" << QRect(16, 16, 137, 125);
        QTest::newRow("CmdAddFile") << "CmdAddFile" << QRect(96, 144, 49, 25);
        QTest::newRow("LblNum") << "LblNum" << QRect(16, 152, 65, 25);
        QTest::newRow("LstNVBI") << "LstNVBI" << QRect(16, 176, 137, 89);
        QTest::newRow("CmdFileUp") << "CmdFileUp" << QRect(16, 272, 49, 25);
        QTest::newRow("CmdFileDown") << "CmdFileDown" << QRect(72, 272, 49, 25);
        QTest::newRow("CmdFileDel") << "CmdFileDel" << QRect(128, 272, 49, 25);
        QTest::newRow("ScrUD") << "ScrUD" << QRect(168, 40, 16, 57);
        QTest::newRow("ScrLR") << "ScrLR" << QRect(192, 16, 57, 16);
        QTest::newRow("LblBISize") << "LblBISize" << QRect(256, 16, 73, 17);
    }

    void designPlaces()
    {
        QFETCH(QString, control);
        QFETCH(QRect, place);
        MainFixture f;
        auto* widget = f.main().findChild<QWidget*>(control);
        QVERIFY(widget);
        QCOMPARE(widget->geometry(), place);
    }

    void layoutStep_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QSize>("image");
        QTest::addColumn<bool>("hBar");
        QTest::addColumn<bool>("vBar");

        QTest::newRow("default window, default image") << QSize(534, 370) << QSize(256, 192) << false << false;
        QTest::newRow("largest image") << QSize(534, 370) << QSize(832, 2000) << true << true;
        QTest::newRow("wide window, largest image") << QSize(1100, 500) << QSize(832, 2000) << false << true;
        QTest::newRow("just too narrow for 256") << QSize(447, 400) << QSize(256, 96) << true << false;
        QTest::newRow("just wide enough for 256") << QSize(448, 400) << QSize(256, 96) << false << false;
    }

    void layoutStep()
    {
        QFETCH(QSize, window);
        QFETCH(QSize, image);
        QFETCH(bool, hBar);
        QFETCH(bool, vBar);
        MainFixture f;
        f.state().ImgWidth = qint16(image.width());
        f.state().ImgHeight = qint16(image.height());
        f.main().setFrameSize();
        f.main().resize(window);
        QTRY_COMPARE(f.main().size(), window);
        f.main().showSize();

        const int viewportHeight = innerHeight(f.main()) - 115;
        // The vertical bar stands beside the viewport, on its right, and takes its width from it.
        const int bar = vBar ? f.ui().VScroll->sizeHint().width() : 0;
        QCOMPARE(f.ui().PicGRMax->geometry(), QRect(184, 32, window.width() - 186 - bar, viewportHeight));
        QCOMPARE(f.state().ViewWidth, window.width() - 192);
        QCOMPARE(f.state().ViewHeight, viewportHeight - 6);
        QCOMPARE(f.main().statusText(), QStringLiteral("(%1,%2)").arg(window.width() - 192).arg(viewportHeight - 6));

        QCOMPARE(f.ui().HScroll->isVisible(), hBar);
        QCOMPARE(f.ui().HScroll->maximum(), hBar ? image.width() - (f.state().ViewWidth - bar) : 0);
        QCOMPARE(f.ui().VScroll->isVisible(), vBar);
        QCOMPARE(f.ui().VScroll->maximum(), vBar ? image.height() - f.state().ViewHeight : 0);
        if (vBar)
            QCOMPARE(f.ui().VScroll->geometry(), QRect(184 + window.width() - 186 - bar, 32, bar, viewportHeight));
        QCOMPARE(f.ui().HScroll->y(), viewportHeight + 35);
        QCOMPARE(f.ui().LblInterface->y(), viewportHeight + 59);
        QCOMPARE(f.ui().PrBar->y(), f.main().statusBar()->y() + 5);
    }

    void scrollBarsSlideTheFrameAndWideningBringsItBack()
    {
        MainFixture f;
        f.state().ImgWidth = 832;
        f.state().ImgHeight = 2000;
        f.main().setFrameSize();
        f.main().showSize();
        f.ui().HScroll->setValue(100);
        f.ui().VScroll->setValue(300);
        QCOMPARE(f.main().framePosition(), QPoint(-100, -300));

        f.main().resize(1100, 370);
        QTRY_COMPARE(f.main().width(), 1100);
        QVERIFY(!f.ui().HScroll->isVisible());
        QCOMPARE(f.ui().HScroll->value(), 0);
        QCOMPARE(f.main().framePosition(), QPoint(0, -300));
    }

    void tallAndShortArrangement()
    {
        MainFixture f;
        QCOMPARE(f.ui().FileList->height(), 125); // the design height until the first change
        f.main().resize(534, 534);                // 8010 twips
        QTRY_VERIFY(f.state().TallLayout);
        QCOMPARE(f.ui().FileList->height(), 226);
        QCOMPARE(f.ui().CmdAddFile->y(), 245);
        QCOMPARE(f.ui().LblNum->y(), 260);
        QCOMPARE(f.ui().LstNVBI->geometry(), QRect(16, 285, 137, 140));
        QCOMPARE(f.ui().CmdFileDel->y(), 430);

        f.main().resize(534, 533); // 7995 twips
        QTRY_VERIFY(!f.state().TallLayout);
        QCOMPARE(f.ui().FileList->height(), 123);
        QCOMPARE(f.ui().CmdAddFile->y(), 144);
        QCOMPARE(f.ui().LstNVBI->geometry(), QRect(16, 176, 137, 89));
        QCOMPARE(f.ui().CmdFileUp->y(), 272);
    }

    void windowSnapsToItsSmallestSize()
    {
        MainFixture f;
        f.main().resize(100, 100);
        QTRY_COMPARE(f.main().sizeTwips(), QSize(5400, 5010));
    }

    void displaySizeOnlyWhileChecked()
    {
        MainFixture f;
        f.trigger("ViewDisplaySize");
        QCOMPARE(f.main().statusText(), QStringLiteral("View of main display size is canceled."));
        QVERIFY(!f.action("ViewDisplaySize")->isChecked());
        f.main().resize(600, 400);
        QTRY_COMPARE(f.main().width(), 600);
        QCOMPARE(f.main().statusText(), QStringLiteral("View of main display size is canceled."));

        f.trigger("ViewDisplaySize");
        QCOMPARE(f.main().statusText(), QStringLiteral("View of main display size is set."));
        QVERIFY(f.action("ViewDisplaySize")->isChecked());
        f.main().resize(620, 400);
        QTRY_COMPARE(f.main().statusText(), QStringLiteral("(428,%1)").arg(innerHeight(f.main()) - 121));
    }

    void viewScrollBarHidesOnlyTheUpDowns()
    {
        MainFixture f;
        f.state().ImgWidth = 832;
        f.main().setFrameSize();
        f.main().showSize();
        f.trigger("ViewScrollBar");
        QCOMPARE(f.main().statusText(), QStringLiteral("Clear of Scroll bar"));
        QVERIFY(!f.ui().ScrUD->isVisible());
        QVERIFY(!f.ui().ScrLR->isVisible());
        QVERIFY(f.ui().HScroll->isVisible());
        f.trigger("ViewScrollBar");
        QCOMPARE(f.main().statusText(), QStringLiteral("View of Scroll bar"));
        QVERIFY(f.ui().ScrUD->isVisible());
        QVERIFY(f.ui().ScrLR->isVisible());
    }

    void viewAutoPictureSizeAndWorkFolder()
    {
        MainFixture f;
        f.trigger("ViewAutoBISize");
        QCOMPARE(f.main().statusText(), QStringLiteral("Canceled the auto image size set."));
        QVERIFY(!f.action("ViewAutoBISize")->isChecked());
        f.trigger("ViewAutoBISize");
        QCOMPARE(f.main().statusText(), QStringLiteral("Set the auto image size."));
        f.trigger("ViewWorkFolder");
        QCOMPARE(f.main().statusText(), QStringLiteral("Work Folder:  ") + f.folder.path());
    }

    void initDisplaySizeRestoresTheStartSizeAndClearsUndo()
    {
        MainFixture f({"Quellomandrite\r\nDspWidth=9000\r\nDspHeight=6000\r\n"});
        f.main().PushUndo(QStringLiteral("DSP"));
        QVERIFY(f.action("EditRestore")->isEnabled());
        f.main().showMaximized();
        QTRY_VERIFY(f.main().isMaximized());
        f.trigger("ViewInitDisplay");
        QTRY_VERIFY(!f.main().isMaximized());
        QTRY_COMPARE(f.main().sizeTwips(), QSize(9000, 6000));
        QVERIFY(!f.action("EditRestore")->isEnabled());
        QCOMPARE(f.state().Undo.UndoCount, 0);
    }

    void standardDisplaySizeIgnoresTheSettingsFile()
    {
        MainFixture f({"Quellomandrite\r\nDspWidth=9000\r\nDspHeight=6000\r\n"});
        f.main().showMaximized();
        QTRY_VERIFY(f.main().isMaximized());
        f.trigger("SetDefaultSize");
        QTRY_VERIFY(!f.main().isMaximized());
        QTRY_COMPARE(f.main().sizeTwips(), QSize(8010, 5550));
    }

    void splashIsCyanAndClosesByItself()
    {
        MainFixture::Options options;
        options.keepStartTimer = true;
        MainFixture f(options);
        QString background;
        bool closeHidden = false;
        int interval = 0;
        WhenDialogOpens<DlgTitle> splash([&](DlgTitle* box) {
            background = box->palette().color(QPalette::Window).name();
            closeHidden = box->findChild<QPushButton*>(QStringLiteral("CmdClose"))->isHidden();
            auto* timer = box->findChild<QTimer*>(QStringLiteral("TmrTitle"));
            interval = timer->interval();
            QTest::keyClick(box, Qt::Key_Escape); // no way out but the timer
            QVERIFY(box->isVisible());
            timer->setInterval(1); // restarts it: no need to sit through two seconds
        });
        QVERIFY(f.state().SplashMode);
        QTRY_VERIFY(splash.seen());
        QTRY_VERIFY(!f.state().SplashMode);
        QCOMPARE(background, QStringLiteral("#00ffff"));
        QVERIFY(closeHidden);
        QCOMPARE(interval, 2000);
        QVERIFY(!QApplication::activeModalWidget());
    }

    void versionBoxIsLightGreenWithClose()
    {
        MainFixture f;
        f.state().SplashMode = false;
        QString background;
        QString version;
        bool closeVisible = false;
        WhenDialogOpens<DlgTitle> box([&](DlgTitle* b) {
            background = b->palette().color(QPalette::Window).name();
            version = b->findChild<QLabel*>(QStringLiteral("LblVersion"))->text();
            auto* close = b->findChild<QPushButton*>(QStringLiteral("CmdClose"));
            closeVisible = close->isVisible();
            QTest::mouseClick(close, Qt::LeftButton);
        });
        f.trigger("HelpVersion");
        QVERIFY(box.seen());
        QCOMPARE(f.main().statusText(), QStringLiteral("Version Information."));
        QCOMPARE(background, QStringLiteral("#c0ffc0"));
        QCOMPARE(version, QStringLiteral("Version 1.05"));
        QVERIFY(closeVisible);
    }

    void versionBoxClosesOnEnterAndEsc_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Esc") << int(Qt::Key_Escape);
    }

    void versionBoxClosesOnEnterAndEsc()
    {
        QFETCH(int, key);
        MainFixture f;
        f.state().SplashMode = false;
        WhenDialogOpens<DlgTitle> box([key](DlgTitle* b) { QTest::keyClick(b, Qt::Key(key)); });
        f.trigger("HelpVersion");
        QVERIFY(box.seen());
    }

    void versionText()
    {
        QCOMPARE(DlgTitle::versionText(1, 5), QStringLiteral("Version 1.05"));
        QCOMPARE(DlgTitle::versionText(10, 12), QStringLiteral("Version a.12"));
    }

    void menusOpenByAccessKey_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("menu");
        QTest::newRow("Alt+F") << int(Qt::Key_F) << "MenuFile";
        QTest::newRow("Alt+S") << int(Qt::Key_S) << "MenuSet";
        QTest::newRow("Alt+V") << int(Qt::Key_V) << "MenuView";
        QTest::newRow("Alt+H") << int(Qt::Key_H) << "MenuHelp";
    }

    void menusOpenByAccessKey()
    {
        QFETCH(int, key);
        QFETCH(QString, menu);
        MainFixture f;
        f.main().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.main()));
        QTest::keyClick(&f.main(), Qt::Key(key), Qt::AltModifier);
        QTRY_VERIFY(QApplication::activePopupWidget());
        QCOMPARE(QApplication::activePopupWidget()->objectName(), menu);
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    }

    void altFThenNRunsNew()
    {
        MainFixture f;
        f.main().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.main()));
        f.main().StatusText(QStringLiteral("something else"));
        QTest::keyClick(&f.main(), Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(QApplication::activePopupWidget());
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_N);
        QTRY_COMPARE(f.main().statusText(), QStringLiteral("New file Set"));
    }

    void closeWithUnsavedImageAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("No keeps it") << int(QMessageBox::No) << false;
        QTest::newRow("Yes ends") << int(QMessageBox::Yes) << true;
    }

    void closeWithUnsavedImageAsks()
    {
        QFETCH(int, answer);
        QFETCH(bool, closes);
        MainFixture f;
        f.trigger("SetDefaultBISize"); // an unsaved change
        f.state().PicGRArea.setColorAt({3, 3}, qRgb(0, 0, 0));
        f.messages.setNextAnswer(QMessageBox::StandardButton(answer));
        QCOMPARE(f.main().close(), closes);
        QCOMPARE(f.messages.asked().size(), 1);
        const auto& q = f.messages.asked().constFirst();
        QCOMPARE(q.text, QStringLiteral("BitImage data is not saved. Finish the program?"));
        QCOMPARE(q.title, QStringLiteral("End of Program"));
        QCOMPARE(q.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(q.icon, QMessageBox::Question);
        QCOMPARE(q.defaultButton, QMessageBox::No);
        QCOMPARE(f.folder.exists(QStringLiteral("Quellomandrite.Ini")), closes);
        if (!closes) {
            QVERIFY(f.main().isVisible());
            QVERIFY(f.state().Edited);
            QCOMPARE(f.state().PicGRArea.colorAt({3, 3}), 0);
        }
    }

    void closeWritesTheSettings()
    {
        MainFixture f;
        f.clock.date = QDate(2026, 2, 3);
        QVERIFY(f.main().close());
        QVERIFY(f.messages.asked().isEmpty());
        QCOMPARE(f.folder.read(QStringLiteral("Quellomandrite.Ini")),
                 QByteArray("Quellomandrite    02-03-2026\r\nInterface=R\r\n"));
    }

    void closeWritesTheCurrentImageSizeAndWindow()
    {
        MainFixture f({"Quellomandrite\r\nBusyTiming=30\r\n"});
        f.state().ImgWidth = 104;
        f.state().ImgHeight = 56;
        f.main().setSizeTwips(9000, 6000);
        QTRY_COMPARE(f.main().sizeTwips(), QSize(9000, 6000));
        QVERIFY(f.main().close());
        QCOMPARE(f.folder.read(QStringLiteral("Quellomandrite.Ini")),
                 QByteArray("Quellomandrite    12-16-2026\r\nInterface=R\r\nBIWidth=104\r\nBIHeight=56\r\n"
                            "DspWidth=9000\r\nDspHeight=6000\r\nBusyTiming= 30\r\n"));
    }

    void closeMaximisedWritesWinStateAndTheNormalSize()
    {
        MainFixture f({"Quellomandrite\r\nDspWidth=9000\r\nDspHeight=6000\r\n"});
        QTRY_COMPARE(f.main().sizeTwips(), QSize(9000, 6000));
        f.main().showMaximized();
        QTRY_VERIFY(f.main().isMaximized());
        QVERIFY(f.main().close());
        const QByteArray written = f.folder.read(QStringLiteral("Quellomandrite.Ini"));
        QVERIFY2(written.contains("DspWidth=9000\r\nDspHeight=6000\r\nWinState=MAX\r\n"), written.constData());
    }

    void maximisedLastTimeOpensAtItsNormalSizeThenMaximises()
    {
        MainFixture::Options options;
        options.settingsFile = "Quellomandrite\r\nDspWidth=9000\r\nDspHeight=6000\r\nWinState=MAX\r\n";
        options.keepStartTimer = true;
        MainFixture f(options);
        QCOMPARE(f.main().sizeTwips(), QSize(9000, 6000));
        QVERIFY(!f.main().isMaximized());
        WhenDialogOpens<DlgTitle> splash(
            [](DlgTitle* box) { box->findChild<QTimer*>(QStringLiteral("TmrTitle"))->setInterval(1); });
        QTRY_VERIFY(splash.seen());
        QTRY_VERIFY(f.main().isMaximized());
        QCOMPARE(f.main().normalSizeTwips(), QSize(9000, 6000));
    }

    void secondInstanceWritesNothing()
    {
        MainFixture::Options options;
        options.anotherInstance = true;
        options.settingsFile = "Quellomandrite\r\nCOMPort=3\r\n";
        MainFixture f(options);
        QVERIFY(!f.started());
        QVERIFY(!f.main().isVisible());
        f.main().close();
        QCOMPARE(f.folder.read(QStringLiteral("Quellomandrite.Ini")), QByteArray("Quellomandrite\r\nCOMPort=3\r\n"));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
