#include "ui/Main.h"

#include "ui/AppTitle.h"
#include "ui/FormLook.h"

TfrmMain* frmMain = nullptr;

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName("frmMain");
    ApplyFormLook(this);
    setWindowIcon(AppIcon());
    move(267, 119);
    resize(618, 413);
    FormCreate();
}

void TfrmMain::FormCreate() { setWindowTitle(QString::fromLatin1(AppTitle)); }
