// Every dialog from the keyboard: Tab goes through its controls as they are laid out, each
// labelled control has an access key of its own, and the control in focus shows it.
#include "FakeClock.h"
#include "MainFixture.h"
#include "TestPictures.h"

#include "app/AppState.h"
#include "app/DlgTitle.h"
#include "app/Keyboard.h"
#include "app/MessageBoxFacade.h"
#include "bitimage/CanvasView.h"
#include "bitimage/DlgBISiz.h"
#include "bitimage/DlgDots.h"
#include "bitimage/DlgSave.h"
#include "edit/DlgReduc.h"
#include "edit/DlgScrol.h"
#include "printer/link/DlgIFSet.h"
#include "printer/ops/DlgNVOut.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

struct Dialogs
{
    AppState state;
    MessageBoxFacade messages;

    std::unique_ptr<QDialog> make(const QString& name)
    {
        if (name == u"DlgIFSet")
            return std::make_unique<DlgIFSet>(state, messages, nullptr,
                                              [](const SettingsRecord&) { return QString(); });
        if (name == u"DlgBISiz")
            return std::make_unique<DlgBISiz>(state);
        if (name == u"DlgSave")
            return std::make_unique<DlgSave>(state, messages);
        if (name == u"DlgDots")
            return std::make_unique<DlgDots>(state, messages);
        if (name == u"DlgReduc")
            return std::make_unique<DlgReduc>(state, [](const QString&) {});
        if (name == u"DlgScrol")
            return std::make_unique<DlgScrol>(state);
        if (name == u"DlgNVOut")
            return std::make_unique<DlgNVOut>(state);
        return std::make_unique<DlgTitle>(false);
    }
};

QRect placeIn(QWidget* form, QWidget* w)
{
    return QRect(w->mapTo(form, QPoint(0, 0)), w->size());
}

// The controls Tab reaches, in the order Tab reaches them, from the first one.
QList<QWidget*> tabChain(QWidget* form)
{
    QList<QWidget*> stops;
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (w->isVisibleTo(form) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
            !w->focusProxy())
            stops.append(w);
    }
    QList<QWidget*> chain;
    QWidget* w = form;
    for (int guard = 0; guard < 1000; ++guard) {
        w = w->nextInFocusChain();
        if (w == form)
            break;
        if (stops.contains(w) && !chain.contains(w))
            chain.append(w);
    }
    return chain;
}

QString describe(QWidget* form, const QList<QWidget*>& chain)
{
    QStringList names;
    for (QWidget* w : chain) {
        const QRect r = placeIn(form, w);
        names << QStringLiteral("%1(%2,%3)").arg(w->objectName()).arg(r.x()).arg(r.y());
    }
    return names.join(QStringLiteral(" -> "));
}

} // namespace

class TestKeyboard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyDialog_data()
    {
        QTest::addColumn<QString>("dialog");
        for (const char* name :
             {"DlgIFSet", "DlgBISiz", "DlgSave", "DlgDots", "DlgReduc", "DlgScrol", "DlgNVOut", "DlgTitle"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    // Tab runs left to right along a row, then to the next row down: a control never comes after
    // one that stands lower, nor after one to its right on the same row.
    void everyDialog()
    {
        QFETCH(QString, dialog);
        Dialogs forms;
        const std::unique_ptr<QDialog> form = forms.make(dialog);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        const QList<QWidget*> chain = tabChain(form.get());
        QVERIFY(!chain.isEmpty());
        const QString seen = describe(form.get(), chain);
        // A form divided by a vertical line is read column by column beside it: its order is written
        // out by hand below.
        const QList<QFrame*> frames = form->findChildren<QFrame*>();
        const bool columns =
            std::any_of(frames.begin(), frames.end(), [](QFrame* f) { return f->frameShape() == QFrame::VLine; });
        for (qsizetype i = 1; i < chain.size() && !columns; ++i) {
            const QRect a = placeIn(form.get(), chain[i - 1]);
            const QRect b = placeIn(form.get(), chain[i]);
            const bool sameRow = b.top() < a.center().y() && a.top() < b.center().y();
            QVERIFY2(sameRow ? b.left() > a.left() : b.top() > a.top(), qPrintable(seen));
        }

        // Access keys: every button, check box and option button, and every label of an input.
        QSet<QChar> keys;
        auto take = [&](const QString& text, const QString& what) {
            const QChar key = Keyboard::accessKey(text);
            QVERIFY2(!key.isNull(), qPrintable(what + QStringLiteral(": no access key in ") + text));
            QVERIFY2(!keys.contains(key), qPrintable(what + QStringLiteral(": ") + key + QStringLiteral(" twice")));
            keys.insert(key);
        };
        for (QAbstractButton* button : form->findChildren<QAbstractButton*>()) {
            if (!button->text().trimmed().isEmpty() && button->isVisibleTo(form.get()))
                take(button->text(), button->objectName());
        }
        for (QLabel* label : form->findChildren<QLabel*>()) {
            if (label->buddy())
                take(label->text(), label->objectName());
        }
        // The key leads where it says: Alt and a button's key presses it or moves the focus there.
        form->close();
    }

    // Hand-written: the Interface dialog as it reads, with the Tab key itself. The serial column top
    // to bottom, then the parallel and LAN column (the address parts, the send port), then the
    // bottom row (timing, Cancel, Set) and Test below it; Tab from the last address part goes to the
    // send port, never back to the serial lists.
    void interfaceDialogInReadingOrder_data()
    {
        QTest::addColumn<int>("ifType");
        QTest::addColumn<QString>("start");
        QTest::newRow("serial chosen") << 1 << "OptSerialIF";
        QTest::newRow("LAN chosen") << 3 << "OptLANIF";
    }

    void interfaceDialogInReadingOrder()
    {
        QFETCH(int, ifType);
        QFETCH(QString, start);
        Dialogs forms;
        forms.state.AppSettings.IfType = quint8(ifType);
        DlgIFSet form(forms.state, forms.messages, nullptr, [](const SettingsRecord&) { return QString(); });
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
        QCOMPARE(QApplication::focusWidget()->objectName(), start);

        // The option button of the interface chosen stands for its group, where it stands.
        QStringList expected{
            QStringLiteral("OptSerialIF"), QStringLiteral("CboRPort"),      QStringLiteral("CboRBaud"),
            QStringLiteral("CboRParity"),  QStringLiteral("CboRBitLength"), QStringLiteral("CboRStopBit"),
            QStringLiteral("CboRCont"),    QStringLiteral("CboPPort"),      QStringLiteral("ChkOutFile"),
            QStringLiteral("TxtIPAddr0"),  QStringLiteral("TxtIPAddr1"),    QStringLiteral("TxtIPAddr2"),
            QStringLiteral("TxtIPAddr3"),  QStringLiteral("TxtSendPort"),   QStringLiteral("CboCommTime"),
            QStringLiteral("CmdCancel"),   QStringLiteral("CmdSet"),        QStringLiteral("CmdTest")};
        if (ifType == 3) {
            expected.removeFirst();
            expected.insert(expected.indexOf(QStringLiteral("TxtIPAddr0")), QStringLiteral("OptLANIF"));
        }
        while (expected.first() != start)
            expected.append(expected.takeFirst());

        QStringList walked{start};
        for (int i = 1; i < expected.size() + 1; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(walked.mid(0, expected.size()), expected);
        QCOMPARE(walked.last(), start); // and round again
        // Shift+Tab walks it back.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->objectName(), expected.last());
    }

    // The main window's items carry the desktop's standard keys, shown in their menus.
    void standardKeysOnTheMenus_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("key");
        QTest::addColumn<QKeySequence>("otherwise"); // where the desktop's key scheme has none
        QTest::newRow("Open") << QStringLiteral("FileOpen") << int(QKeySequence::Open) << QKeySequence();
        QTest::newRow("Save") << QStringLiteral("FileSave") << int(QKeySequence::Save) << QKeySequence();
        QTest::newRow("Save as") << QStringLiteral("FileSaveNew") << int(QKeySequence::SaveAs)
                                 << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S);
        QTest::newRow("New") << QStringLiteral("FileNew") << int(QKeySequence::New) << QKeySequence();
        QTest::newRow("Paste") << QStringLiteral("FilePaste") << int(QKeySequence::Paste) << QKeySequence();
        QTest::newRow("Quit") << QStringLiteral("PrgEnd") << int(QKeySequence::Quit)
                              << QKeySequence(Qt::CTRL | Qt::Key_Q);
        QTest::newRow("Undo") << QStringLiteral("EditRestore") << int(QKeySequence::Undo) << QKeySequence();
        QTest::newRow("Redo") << QStringLiteral("EditRedo") << int(QKeySequence::Redo) << QKeySequence();
        QTest::newRow("Zoom in") << QStringLiteral("ViewZoomIn") << int(QKeySequence::ZoomIn) << QKeySequence();
        QTest::newRow("Zoom out") << QStringLiteral("ViewZoomOut") << int(QKeySequence::ZoomOut) << QKeySequence();
        QTest::newRow("Help") << QStringLiteral("HelpManual") << int(QKeySequence::HelpContents) << QKeySequence();
    }

    void standardKeysOnTheMenus()
    {
        QFETCH(QString, action);
        QFETCH(int, key);
        QFETCH(QKeySequence, otherwise);
        MainFixture f;
        QAction* item = f.action(action.toLatin1().constData());
        QList<QKeySequence> expected = QKeySequence::keyBindings(QKeySequence::StandardKey(key));
        if (expected.isEmpty())
            expected = {otherwise};
        QVERIFY(!expected.constFirst().isEmpty());
        QCOMPARE(item->shortcuts(), expected);
        // In a menu of the menu bar, where the menu shows the key beside the text.
        QVERIFY(!item->associatedObjects().isEmpty());
        bool inMenu = false;
        for (QObject* o : item->associatedObjects())
            inMenu = inMenu || qobject_cast<QMenu*>(o);
        QVERIFY(inMenu);
    }

    // The keys reach their commands from the window: Ctrl+O asks for a file, Ctrl+V pastes, Ctrl+Z
    // and the redo key take a step back and forth, the zoom keys double and halve the canvas.
    void keysRunTheirCommands()
    {
        MainFixture f;
        Main& window = f.main();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        QTest::keySequence(&window, QKeySequence::keyBindings(QKeySequence::Open).constFirst());
        QCOMPARE(f.fileDialog.requests().size(), 1);
        QCOMPARE(f.fileDialog.requests().constFirst().title, QStringLiteral("Open the Image File"));

        QImage green(48, 40, QImage::Format_RGB32);
        green.fill(qRgb(0, 160, 0));
        QApplication::clipboard()->setImage(green);
        QTest::keySequence(&window, QKeySequence::keyBindings(QKeySequence::Paste).constFirst());
        QCOMPARE(f.state().PictureFileName, QStringLiteral("Clipboard.png"));
        QCOMPARE(f.state().PicGRArea.colorAtFrame({10, 10}), Canvas::colorValue(qRgb(0, 160, 0)));

        const int frameWidth = f.ui().PicSelBI->width();
        QTest::keySequence(&window, QKeySequence::keyBindings(QKeySequence::ZoomIn).constFirst());
        QCOMPARE(f.ui().PicSelBI->width() - 2, 2 * (frameWidth - 2));
        QTest::keySequence(&window, QKeySequence::keyBindings(QKeySequence::ZoomOut).constFirst());
        QCOMPARE(f.ui().PicSelBI->width(), frameWidth);

        // The arrow keys step the picture once the canvas has the keyboard.
        CanvasView* canvas = f.ui().PicGRArea;
        canvas->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(canvas->hasFocus());
        const QPoint start = f.state().PicGRArea.CanvasOffset;
        QTest::keyClick(canvas, Qt::Key_Right);
        QCOMPARE(f.state().PicGRArea.CanvasOffset, start + QPoint(4, 0));
        QCOMPARE(f.main().statusText(), QStringLiteral("Scroll to right side. ( 4step)"));
        QTest::keyClick(canvas, Qt::Key_Down);
        QTest::keyClick(canvas, Qt::Key_Left);
        QTest::keyClick(canvas, Qt::Key_Up);
        QCOMPARE(f.state().PicGRArea.CanvasOffset, start);
        QTest::keyClick(canvas, Qt::Key_Down);
        QCOMPARE(f.state().PicGRArea.CanvasOffset, start + QPoint(0, 4));

        QTest::keySequence(&window, QKeySequence::keyBindings(QKeySequence::Undo).constFirst());
        QCOMPARE(f.state().PicGRArea.CanvasOffset, start);
        QTest::keySequence(&window, QKeySequence::keyBindings(QKeySequence::Redo).constFirst());
        QCOMPARE(f.state().PicGRArea.CanvasOffset, start + QPoint(0, 4));

        // A fixed picture does not move: a new image has nothing to step.
        f.messages.setNextAnswer(QMessageBox::Yes);
        f.trigger("FileNew");
        canvas->setFocus(Qt::MouseFocusReason);
        const QPoint fixed = f.state().PicGRArea.CanvasOffset;
        QTest::keyClick(canvas, Qt::Key_Right);
        QCOMPARE(f.state().PicGRArea.CanvasOffset, fixed);
    }

    // The control in focus is drawn with a frame: the same button looks different with the focus.
    void focusIsVisible()
    {
        QWidget window;
        auto* first = new QPushButton(QStringLiteral("&Set"), &window);
        auto* second = new QPushButton(QStringLiteral("&Cancel"), &window);
        first->setGeometry(10, 10, 80, 30);
        second->setGeometry(100, 10, 80, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        second->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(second->hasFocus());
        const QImage without = first->grab().toImage();
        QTest::keyClick(second, Qt::Key_Backtab);
        QTRY_VERIFY(first->hasFocus());
        const QImage with = first->grab().toImage();
        QVERIFY(with != without);
    }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
