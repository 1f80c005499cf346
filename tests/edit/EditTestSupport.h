#pragma once

#include "MainFixture.h"
#include "RandomDots.h"

#include "bitimage/BitImageFile.h"
#include "bitimage/Canvas.h"
#include "edit/EditCommands.h"
#include "edit/PlacementCommands.h"

#include <QListWidget>
#include <QMenu>
#include <QTest>

// The edits as the operator reaches them: an image loaded from a file of the work folder, and the
// Edit menu's own items.
namespace EditTest {

// Writes dots as a bit image file and loads it from the file list, as a click on it would.
inline void load(MainFixture& f, const BitImage& dots, const QString& name = QStringLiteral("EDIT.DAT"))
{
    f.folder.write(name, BitImageFileText(dots, QDate(2026, 12, 1)));
    f.main().refreshFileList();
    const auto items = f.ui().FileList->findItems(name, Qt::MatchFixedString);
    QVERIFY(!items.isEmpty());
    f.ui().FileList->setCurrentItem(items.constFirst());
    QCOMPARE(f.state().DatFileName, BitImageNameOf(name).toUpper());
}

// The dots the frame shows now.
inline BitImage frameDots(MainFixture& f)
{
    Canvas copy = f.state().PicGRArea;
    copy.alignOriginToOffset();
    return copy.readDots(f.state().ImgWidth, f.state().ImgHeight);
}

// Chooses an item of the Edit menu, found among the menu's own actions.
inline void choose(MainFixture& f, const char* name)
{
    QAction* found = nullptr;
    for (QAction* action : f.ui().MenuEdit->actions()) {
        if (action->objectName() == QLatin1String(name))
            found = action;
    }
    QVERIFY2(found, name);
    QVERIFY(f.ui().MenuEdit->menuAction()->isEnabled());
    QVERIFY2(found->isEnabled(), name);
    found->trigger();
}

inline QString newestCode(MainFixture& f)
{
    return f.state().Undo.newest().left(3);
}

} // namespace EditTest
