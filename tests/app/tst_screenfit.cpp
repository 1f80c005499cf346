// At 200 % on a 1600 x 1000 screen (800 x 500 of Qt's pixels): every window and dialog of the
// program opens within the screen, and no text in it is cut: each label, button and list is at
// least as large as its size hint asks.
#include "DialogDriver.h"
#include "MainFixture.h"
#include "TestPictures.h"

#include "app/AppState.h"
#include "app/DlgManual.h"
#include "app/DlgTitle.h"
#include "app/MessageBoxFacade.h"
#include "app/ScreenFit.h"
#include "bitimage/DlgBISiz.h"
#include "bitimage/DlgDots.h"
#include "bitimage/DlgSave.h"
#include "edit/DlgReduc.h"
#include "edit/DlgScrol.h"
#include "printer/link/DlgIFSet.h"
#include "printer/ops/DlgNVOut.h"
#include "printer/ops/SendHistoryCommand.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

// The text a control shows, without its access-key marks.
QString shown(const QString& text)
{
    QString out = text;
    out.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    out.remove(u'&');
    out.replace(u'\x01', u'&');
    return out;
}

// The widgets whose text a too small size cuts, with what is cut. A control is compared with what
// its size hint asks for its text: the text's own width and height, and for wrapped labels the
// height their width needs. Style minimums (a button's least width) are no cut text.
QStringList clipped(QWidget* window)
{
    QStringList found;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->size().isEmpty())
            continue;
        const QString name =
            w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        const QFontMetrics metrics = w->fontMetrics();
        auto report = [&](const QString& text, QSize needs) {
            found << QStringLiteral("%1 \"%2\": %3x%4, needs %5x%6")
                         .arg(name, text)
                         .arg(w->width())
                         .arg(w->height())
                         .arg(needs.width())
                         .arg(needs.height());
        };
        // The glyphs themselves, as drawn, and the room a line of the font takes.
        auto textSize = [&](const QString& text) {
            return QSize(metrics.horizontalAdvance(shown(text)), metrics.tightBoundingRect(shown(text)).height());
        };
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty() || !label->pixmap().isNull())
                continue;
            const int frame = 2 * label->frameWidth() + 2 * label->margin();
            if (label->wordWrap()) {
                // Two pixels of leading are no cut.
                const int needs = label->heightForWidth(label->width()) - 2;
                if (label->height() < needs)
                    report(label->text(), QSize(label->width(), needs));
            } else {
                const QSize needs = textSize(label->text()) + QSize(frame, frame);
                if (label->width() < needs.width() || label->height() < needs.height())
                    report(label->text(), needs);
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (button->text().isEmpty() || qobject_cast<QToolButton*>(w))
                continue;
            // Check boxes and option buttons draw their mark before the text.
            const int mark = qobject_cast<QPushButton*>(w) ? 8 : 22;
            const QSize needs = textSize(button->text()) + QSize(mark, 0);
            if (button->width() < needs.width() || button->height() < needs.height())
                report(button->text(), needs);
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            int widest = 0;
            for (int i = 0; i < combo->count(); ++i)
                widest = std::max(widest, metrics.horizontalAdvance(combo->itemText(i)));
            // The arrow and the frame beside the text.
            const int needs = widest + 24;
            if (combo->width() < needs)
                report(combo->currentText(), QSize(needs, combo->height()));
        }
    }
    return found;
}

// The window lies within the screen's free area, its frame included.
QString outside(QWidget* window)
{
    const QRect available = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    if (available.contains(frame))
        return {};
    return QStringLiteral("%1 at %2,%3 %4x%5 on a screen of %6x%7")
        .arg(window->objectName())
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .arg(available.width())
        .arg(available.height());
}

void check(QWidget* window)
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCoreApplication::processEvents();
    const QString where = outside(window);
    QVERIFY2(where.isEmpty(), qPrintable(where));
    QStringList cut = clipped(window);
    // The title bar holds the whole title beside the window manager's buttons.
    const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
    const int needs = title.horizontalAdvance(window->windowTitle()) + MessageBoxFacade::TitleBarAllowance;
    if (!(window->windowFlags() & Qt::FramelessWindowHint) && window->width() < needs)
        cut << QStringLiteral("title \"%1\": %2 wide, needs %3")
                   .arg(window->windowTitle())
                   .arg(window->width())
                   .arg(needs);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
}

} // namespace

class TestScreenFit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        ScreenFit::install();
        QScreen* screen = QGuiApplication::primaryScreen();
        QCOMPARE(screen->devicePixelRatio(), 2.0);
        QCOMPARE(screen->geometry().size(), QSize(800, 500));
    }

    void dialogs_data()
    {
        QTest::addColumn<QString>("dialog");
        for (const char* name : {"DlgIFSet", "DlgBISiz", "DlgSave", "DlgDots", "DlgReduc", "DlgScrol", "DlgNVOut",
                                 "DlgTitle", "Splash", "DlgManual", "DlgSendHistory"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void dialogs()
    {
        QFETCH(QString, dialog);
        AppState state;
        MessageBoxFacade messages;
        TestWorkFolder folder;
        state.WorkFolder = folder.path();
        std::unique_ptr<QDialog> form;
        if (dialog == u"DlgIFSet")
            form = std::make_unique<DlgIFSet>(state, messages);
        else if (dialog == u"DlgBISiz")
            form = std::make_unique<DlgBISiz>(state);
        else if (dialog == u"DlgSave")
            form = std::make_unique<DlgSave>(state, messages);
        else if (dialog == u"DlgDots")
            form = std::make_unique<DlgDots>(state, messages);
        else if (dialog == u"DlgReduc")
            form = std::make_unique<DlgReduc>(state, [](const QString&) {});
        else if (dialog == u"DlgScrol")
            form = std::make_unique<DlgScrol>(state);
        else if (dialog == u"DlgNVOut")
            form = std::make_unique<DlgNVOut>(state);
        else if (dialog == u"DlgTitle")
            form = std::make_unique<DlgTitle>(false);
        else if (dialog == u"Splash")
            form = std::make_unique<DlgTitle>(true);
        else if (dialog == u"DlgManual")
            form = std::make_unique<DlgManual>();
        else
            form = std::make_unique<DlgSendHistory>(folder.filePath(QStringLiteral("history.sqlite")), nullptr);
        check(form.get());
        form->close();
    }

    // The main window as it starts, and grown to a picture as large as a bit image may be.
    void mainWindow()
    {
        MainFixture f;
        check(&f.main());
        const QString path = f.folder.filePath(QStringLiteral("large.png"));
        QVERIFY(TestPictures::write(TestPictures::pattern(832, 2000), path, "png"));
        f.fileDialog.setNextFileName(path);
        f.trigger("FileOpen");
        QCoreApplication::processEvents();
        check(&f.main());
        // Every menu, opened.
        for (QMenu* menu : f.main().findChildren<QMenu*>()) {
            if (menu->actions().isEmpty())
                continue;
            menu->popup(f.main().geometry().topLeft());
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            const QString where = outside(menu);
            menu->hide();
            QVERIFY2(where.isEmpty(), qPrintable(menu->objectName() + QStringLiteral(": ") + where));
        }
    }

    // A message box with a long title and text: within the screen, its title not cut.
    void messageBox()
    {
        MessageBoxFacade messages;
        QString seen;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            poll.stop();
            seen = outside(box);
            const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
            if (box->width() < metrics.horizontalAdvance(box->windowTitle()))
                seen += QStringLiteral(" title cut");
            box->done(QMessageBox::Yes);
        });
        poll.start(10);
        messages.askYesNo(nullptr,
                          QStringLiteral("Clear all NV bit images of the printer? The printer forgets every logo it "
                                         "holds, and they must be sent again."),
                          QStringLiteral("NV BitImage Clear of the printer on the shop counter"));
        QVERIFY2(seen.isEmpty(), qPrintable(seen));
    }
};

int main(int argc, char** argv)
{
    // A 1600 x 1000 screen at 200 %: the offscreen platform reads its screens from a file.
    const QString config =
        QDir::temp().filePath(QStringLiteral("qm-screenfit-%1.json").arg(QCoreApplication::applicationPid()));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 2;
    file.write(R"({"screens": [{"name": "Fit", "x": 0, "y": 0, "width": 1600, "height": 1000,
                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestScreenFit test;
    const int result = QTest::qExec(&test, argc, argv);
    QFile::remove(config);
    return result;
}

#include "tst_screenfit.moc"
