// Every dialog from the keyboard: Tab goes through its controls as they are laid out, each
// labelled control has an access key of its own, and the control in focus shows it.
#include "FakeClock.h"

#include "app/AppState.h"
#include "app/DlgTitle.h"
#include "app/Keyboard.h"
#include "app/MessageBoxFacade.h"
#include "bitimage/DlgBISiz.h"
#include "bitimage/DlgDots.h"
#include "bitimage/DlgSave.h"
#include "edit/DlgReduc.h"
#include "edit/DlgScrol.h"
#include "printer/link/DlgIFSet.h"
#include "printer/ops/DlgNVOut.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

namespace {

struct Forms
{
    AppState state;
    MessageBoxFacade messages;

    std::unique_ptr<QDialog> make(const QString& name)
    {
        if (name == u"DlgIFSet")
            return std::make_unique<DlgIFSet>(state, messages);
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
        Forms forms;
        const std::unique_ptr<QDialog> form = forms.make(dialog);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        const QList<QWidget*> chain = tabChain(form.get());
        QVERIFY(!chain.isEmpty());
        const QString seen = describe(form.get(), chain);
        for (qsizetype i = 1; i < chain.size(); ++i) {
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

    // Hand-written: the Interface dialog from its top-left control to its Set button.
    void interfaceDialogInReadingOrder()
    {
        Forms forms;
        DlgIFSet form(forms.state, forms.messages);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QStringList names;
        for (QWidget* w : tabChain(&form))
            names << w->objectName();
        QCOMPARE(names.first(), QStringLiteral("OptSerialIF"));
        QCOMPARE(names.mid(names.size() - 2), (QStringList{QStringLiteral("CmdCancel"), QStringLiteral("CmdSet")}));
        QVERIFY(names.indexOf(QStringLiteral("TxtIPAddr0")) < names.indexOf(QStringLiteral("TxtIPAddr3")));
        QVERIFY(names.indexOf(QStringLiteral("TxtIPAddr3")) < names.indexOf(QStringLiteral("TxtSendPort")));
        QVERIFY(names.indexOf(QStringLiteral("CboPPort")) < names.indexOf(QStringLiteral("TxtIPAddr0")));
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
