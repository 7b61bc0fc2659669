// SPDX-License-Identifier: MIT
#include "ui/Main.h"

#include <QAction>
#include <QFrame>
#include <QIcon>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QScrollBar>
#include <QTableWidgetItem>
#include <QToolBar>
#include <QToolButton>
#include <string>

#include "protocol/device_api.h"
#include "protocol/mac_text.h"
#include "ui/About.h"
#include "ui/AppMessage.h"
#include "ui/AppTitle.h"
#include "ui/DeviceList.h"
#include "ui/DeviceListView.h"
#include "ui/FormLook.h"
#include "ui/Inputip.h"
#include "ui/ManyUpgrade.h"
#include "ui/ModalResult.h"
#include "ui/Passwd.h"
#include "ui/Progress.h"
#include "ui/Search.h"
#include "ui/WindowWaits.h"

TfrmMain* frmMain = nullptr;

namespace {

constexpr char kNoSelection[] = "Please select a device to upgrade!";
constexpr char kNoAnswer[] = "Device does not exist or power off!";

// Texts typed into the dialogs go to the protocol as local 8-bit strings;
// texts of the list came from the table as Latin-1 and go back unchanged.
std::string Typed(const QLineEdit* edit) { return edit->text().toLocal8Bit().toStdString(); }
std::string Listed(const QString& text) { return text.toLatin1().toStdString(); }

QIcon ToolPicture(int index) {
    return QIcon(QString(":/pictures/tool%1.png").arg(index));
}

QWidget* ToolSeparator(int width) {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedWidth(width);
    return line;
}

}  // namespace

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent), filedlg(this) {
    setObjectName("frmMain");
    ApplyFormLook(this);
    setWindowIcon(AppIcon());
    setWindowTitle("Firmware updrade utility");
    CreateMenus();
    CreateToolBar();
    CreateList();
    move(267, 119);
    resize(618, 413);
    UpdateCommandState();
    FormCreate();
}

void TfrmMain::CreateToolBar() {
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->toggleViewAction()->setVisible(false);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setFixedHeight(25);
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    // Buttons side by side, the first 2 pixels from the left edge.
    ToolBar1->layout()->setContentsMargins(2, 2, 2, 2);
    ToolBar1->layout()->setSpacing(0);
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    auto button = [this](const char* name, int picture, const char* hint, void (TfrmMain::*click)()) {
        QAction* action = ToolBar1->addAction(ToolPicture(picture), QString());
        action->setObjectName(name);
        action->setToolTip(hint);
        connect(action, &QAction::triggered, this, click);
        QWidget* shown = ToolBar1->widgetForAction(action);
        shown->setObjectName(name);
        shown->setFixedWidth(23);
        return action;
    };
    auto separator = [this](const char* name, int width) {
        QWidget* line = ToolSeparator(width);
        line->setObjectName(name);
        ToolBar1->addWidget(line);
        return line;
    };
    tbSearch = button("tbSearch", 0, "Serach all device", &TfrmMain::tbSearchClick);
    tbConnect = button("tbConnect", 1, "Connect to a device", &TfrmMain::tbConnectClick);
    ToolButton3 = separator("ToolButton3", 9);
    tbFirmware = button("tbFirmware", 3, "Upgrade firmware", &TfrmMain::tbFirmwareClick);
    tbUpgradeMany = button("tbUpgradeMany", 4, "Upgrade many devices", &TfrmMain::tbUpgradeManyClick);
    ToolButton6 = separator("ToolButton6", 8);
    tbIP = button("tbIP", 2, "Temporary change IP address", &TfrmMain::tbIPClick);
}

void TfrmMain::CreateMenus() {
    QMenuBar* MainMenu1 = menuBar();
    MainMenu1->setObjectName("MainMenu1");
    auto item = [this](QMenu* menu, const char* name, const char* caption, void (TfrmMain::*click)()) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(name);
        if (click)
            connect(action, &QAction::triggered, this, click);
        return action;
    };

    Server1 = MainMenu1->addMenu("&Server");
    Server1->setObjectName("Server1");
    Searchalldevice1 = item(Server1, "Searchalldevice1", "S&earch all device", &TfrmMain::Searchalldevice1Click);
    Connecttoadevice1 = item(Server1, "Connecttoadevice1", "&Connect to a device", &TfrmMain::Connecttoadevice1Click);
    N1 = Server1->addSeparator();
    Quit1 = item(Server1, "Quit1", "&Quit", &TfrmMain::Quit1Click);

    Tools1 = MainMenu1->addMenu("&Tools");
    Tools1->setObjectName("Tools1");
    mnuUpgrade = item(Tools1, "mnuUpgrade", "&Upgrade firmware", &TfrmMain::mnuUpgradeClick);
    mnuUpgradeMany = item(Tools1, "mnuUpgradeMany", "Upgrade &many devices...", &TfrmMain::mnuUpgradeManyClick);
    N2 = Tools1->addSeparator();
    // Four commands the boxes offer no protocol for: always disabled.
    Loaddevicesetting1 = item(Tools1, "Loaddevicesetting1", "U&pload device setting", nullptr);
    Downloaddevicesetting1 = item(Tools1, "Downloaddevicesetting1", "D&ownload device setting", nullptr);
    N3 = Tools1->addSeparator();
    mnuChangeIP = item(Tools1, "mnuChangeIP", "&Temporary change IP address", &TfrmMain::mnuChangeIPClick);
    N4 = Tools1->addSeparator();
    Resetdevice1 = item(Tools1, "Resetdevice1", "&Reset device", nullptr);
    Resetport1 = item(Tools1, "Resetport1", "R&eset port", nullptr);
    for (QAction* never : {Loaddevicesetting1, Downloaddevicesetting1, Resetdevice1, Resetport1})
        never->setEnabled(false);

    Help1 = MainMenu1->addMenu("&Help");
    Help1->setObjectName("Help1");
    About1 = item(Help1, "About1", "&About", &TfrmMain::About1Click);
}

void TfrmMain::CreateList() {
    ListView1 = new DeviceListView(this);
    ListView1->setObjectName("ListView1");
    setCentralWidget(ListView1);
    connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfrmMain::ListView1SelectItem);
    ListView1->onMouseDown = [this] { ListView1MouseDown(); };
    ListView1->onEditing = [this] { return ListView1Editing(); };
    QAbstractItemModel* rows = ListView1->model();
    connect(rows, &QAbstractItemModel::rowsInserted, this, &TfrmMain::UpdateUpgradeManyState);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, &TfrmMain::UpdateUpgradeManyState);
    UpdateUpgradeManyState();
}

void TfrmMain::FormCreate() { setWindowTitle(QString::fromLatin1(AppTitle)); }

void TfrmMain::Searchalldevice1Click() {
    frmSearch->exec();
    RefreshDeviceList();
}

void TfrmMain::Connecttoadevice1Click() {
    frmIP->Edit1->clear();
    if (frmIP->exec() != mrOk)
        return;
    // Up to 5 s: the window stays painted and shows that it waits.
    const int found = [] {
        const BusyCursor busy;
        return SearchDevice(Typed(frmIP->Edit1).c_str(), PaintWhileBusy);
    }();
    if (found != 1)
        ShowAppMessage(kNoAnswer, MessageKind::Warning);
    RefreshDeviceList();
}

void TfrmMain::mnuUpgradeClick() {
    const int row = ListView1->SelectedRow();
    if (row < 0) {
        ShowAppMessage(kNoSelection, MessageKind::Warning);
        return;
    }
    filedlg.SetTitle("Open firmware file");
    if (!filedlg.Execute())
        return;
    frmPasswd->Edit1->clear();
    if (ListView1->item(row, colPassword)->text() == "Y" && frmPasswd->exec() != mrOk)
        return;
    frmProgress->request.ipText = Listed(ListView1->item(row, colIpAddress)->text());
    // The image loader takes UTF-8 names on every system (QFile::encodeName
    // would give the ANSI code page on Windows).
    frmProgress->request.imagePath = filedlg.FileName().toUtf8().toStdString();
    frmProgress->request.password = Typed(frmPasswd->Edit1);
    frmProgress->exec();
}

// The list is not refreshed afterwards, as after the single upgrade.
void TfrmMain::mnuUpgradeManyClick() { TfrmManyUpgrade::Run(this, ListView1->Rows()); }

void TfrmMain::mnuChangeIPClick() {
    const int row = ListView1->SelectedRow();
    if (row < 0) {
        ShowAppMessage(kNoSelection, MessageKind::Warning);
        return;
    }
    frmPasswd->Edit1->clear();
    if (ListView1->item(row, colPassword)->text() == "Y" && frmPasswd->exec() != mrOk)
        return;
    frmIP->Edit1->clear();
    if (frmIP->exec() != mrOk)
        return;
    const std::array<uint8_t, 6> mac = TextToMac(Listed(ListView1->item(row, colMacAddress)->text()));
    const std::string ipText = Listed(ListView1->item(row, colIpAddress)->text());
    const int r = ChangeDeviceIp(mac.data(), ipText.c_str(), Typed(frmIP->Edit1).c_str(),
                                 Typed(frmPasswd->Edit1).c_str());
    switch (r) {
    case 1:
        ShowAppMessage("IP address changed successful!", MessageKind::Information);
        RefreshDeviceList();
        break;
    case 0: ShowAppMessage(kNoAnswer, MessageKind::Warning); break;
    case -1: ShowAppMessage("Password error!", MessageKind::Warning); break;
    default: break;
    }
}

void TfrmMain::Quit1Click() { close(); }

void TfrmMain::About1Click() { frmAbout->exec(); }

void TfrmMain::ListView1SelectItem() { UpdateCommandState(); }

void TfrmMain::ListView1MouseDown() {
    const QModelIndex focused = ListView1->currentIndex();
    ListView1->SelectRow(focused.isValid() ? focused.row() : -1);
}

bool TfrmMain::ListView1Editing() { return false; }

void TfrmMain::RefreshDeviceList() {
    const int noted = ListView1->SelectedRow();

    const MergedRows merged = MergeDeviceRows(ListView1->Rows(), ReadDeviceRows());

    // Removed rows go from the bottom up, so the positions above stay valid;
    // the kept rows are then rewritten in place and new rows added below.
    for (int r = static_cast<int>(merged.kept.size()) - 1; r >= 0; --r)
        if (!merged.kept[r])
            ListView1->removeRow(r);
    const int count = static_cast<int>(merged.rows.size());
    for (int r = ListView1->rowCount(); r < count; ++r) {
        ListView1->insertRow(r);
        for (int c = 0; c < kDeviceColumnCount; ++c) {
            auto* item = new QTableWidgetItem;
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            ListView1->setItem(r, c, item);
        }
    }
    const std::map<QString, QString> tips = ReadDeviceRowToolTips();
    for (int r = 0; r < count; ++r) {
        const auto tip = tips.find(merged.rows[r][colMacAddress]);
        for (int c = 0; c < kDeviceColumnCount; ++c) {
            ListView1->item(r, c)->setText(merged.rows[r][c]);
            ListView1->item(r, c)->setToolTip(tip == tips.end() ? QString() : tip->second);
        }
    }

    const int topVisible = ListView1->rowAt(0);
    ListView1->SelectRow(RestoredSelection(noted, count, topVisible));
    // Removing the selected row may or may not be reported as a selection
    // change; settle the commands here either way.
    UpdateCommandState();
}

void TfrmMain::UpdateCommandState() {
    const bool selected = ListView1->SelectedRow() >= 0;
    for (QAction* command : {mnuUpgrade, mnuChangeIP, tbFirmware, tbIP})
        command->setEnabled(selected);
}

void TfrmMain::UpdateUpgradeManyState() {
    const bool listed = ListView1->rowCount() > 0;
    mnuUpgradeMany->setEnabled(listed);
    tbUpgradeMany->setEnabled(listed);
}
