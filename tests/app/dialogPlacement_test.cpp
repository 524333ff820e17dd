#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

#include "app/DialogPlacement.h"

using namespace tervane;

namespace {

// The centre of the dialog as the window system is asked to place it.
QPoint ShownCentre(QDialog& dialog) {
    dialog.show();
    QCoreApplication::processEvents();
    const QPoint centre = dialog.frameGeometry().center();
    dialog.hide();
    return centre;
}

}  // namespace

TEST(DialogPlacement, DialogsAreCentredOnTheirVisibleOwnerElseOnTheScreen) {
    TDialogPlacer placer;
    qApp->installEventFilter(&placer);
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();

    // An owner far from the screen's middle, not yet shown, then shown.
    QMainWindow owner;
    owner.setGeometry(work.left() + 10, work.top() + 10, 300, 200);
    QDialog dialog(&owner);
    dialog.resize(120, 80);
    const QPoint onScreen = ShownCentre(dialog);
    EXPECT_LE((onScreen - work.center()).manhattanLength(), 2) << "no visible owner: the screen";

    owner.show();
    QCoreApplication::processEvents();
    const QPoint onOwner = ShownCentre(dialog);
    EXPECT_LE((onOwner - owner.frameGeometry().center()).manhattanLength(), 2);

    // A dialog without an owner goes to the screen's middle too.
    QDialog alone;
    alone.resize(200, 100);
    alone.move(work.topLeft());
    EXPECT_LE((ShownCentre(alone) - work.center()).manhattanLength(), 2);
    qApp->removeEventFilter(&placer);
}
