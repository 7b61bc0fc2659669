// SPDX-License-Identifier: MIT
#include "ui/Main.h"

#include <QAction>
#include <QFrame>
#include <QIcon>
#include <QLayout>
#include <QMenuBar>
#include <QScrollBar>
#include <QTableWidgetItem>
#include <QToolBar>
#include <QToolButton>
#include <optional>
#include <string>
#include <vector>

#include "protocol/ip_change_result.h"
#include "ui/About.h"
#include "ui/AppMessage.h"
#include "ui/AppTitle.h"
#include "ui/DeviceList.h"
#include "ui/DeviceListView.h"
#include "ui/DeviceOperations.h"
#include "ui/FormLook.h"
#include "ui/Inputip.h"
#include "ui/ManyUpgrade.h"
#include "ui/Passwd.h"
#include "ui/Progress.h"
#include "ui/Search.h"
#include "ui/WindowWaits.h"

namespace {

// Builds the main window (menus, a toolbar repeating their commands, and the device list) and runs
// its commands through DeviceOperations and AppMessages. The dialogs are made once at
// construction, each after the optional before callback is given its component name, and they are
// reused by every command. Upgrade and IP change act on the box named by the selected row's texts
// and ask for a password only when the row shows one. Searches and a successful IP change end in
// RefreshDeviceList, which merges the device table into the rows in place.
constexpr char kNoSelection[] = "Please select a device to upgrade!";

// The password of box: asked for when its row says it has one, empty
// otherwise; none when the operator cancels.
std::optional<std::string> PasswordFor(const ListedBox& box, TfrmPasswd& dialog) {
    // A row without a password gets an empty one, and no dialog is shown.
    if (!box.hasPassword)
        return std::string();
    return dialog.Ask();
}

QString AddressTakenText(const QString& address, const QString& holderMac) {
    return "IP address [" + address + "] is used by another device (" + holderMac + ")!";
}

// Pictures are picked by number, not by toolbar position: tbIP, placed last, uses picture 2.
QIcon ToolPicture(int index) {
    return QIcon(QString(":/pictures/tool%1.png").arg(index));
}

// The fixed width sets the gap the separator leaves between buttons.
QWidget* ToolSeparator(int width) {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedWidth(width);
    return line;
}

}  // namespace

// UpdateCommandState needs the menus, toolbar and list already made; FormCreate then replaces the
// title set above with AppTitle, and the dialogs come last because they take ops_, messages_ and
// this window.
TfrmMain::TfrmMain(DeviceOperations& ops, AppMessages& messages, const BeforeFormCreated& before)
    : QMainWindow(nullptr), filedlg(this), ops_(ops), messages_(messages) {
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
    CreateDialogs(before);
}

void TfrmMain::CreateDialogs(const BeforeFormCreated& before) {
    // before is told each dialog's component name just before that dialog is constructed; an empty
    // before is skipped.
    auto create = [&before](const char* name, auto make) {
        if (before)
            before(name);
        return make();
    };
    // Each dialog has this window as its parent, so Qt deletes it together with the window.
    searchDialog = create("frmSearch", [this] { return new TfrmSearch(ops_, this); });
    ipDialog = create("frmIP", [this] { return new TfrmIP(messages_, this); });
    passwordDialog = create("frmPasswd", [this] { return new TfrmPasswd(this); });
    progressDialog = create("frmProgress", [this] { return new TfrmProgress(ops_, messages_, this); });
    aboutDialog = create("frmAbout", [this] { return new TfrmAbout(this); });
}

void TfrmMain::CreateToolBar() {
    toolBar = new QToolBar(this);
    toolBar->setObjectName("ToolBar1");
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    // With the toggle action hidden and context menus prevented, the toolbar cannot be hidden by
    // the operator.
    toolBar->toggleViewAction()->setVisible(false);
    toolBar->setIconSize(QSize(16, 16));
    toolBar->setFixedHeight(25);
    toolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    // Buttons side by side, the first 2 pixels from the left edge.
    toolBar->layout()->setContentsMargins(2, 2, 2, 2);
    toolBar->layout()->setSpacing(0);
    addToolBar(Qt::TopToolBarArea, toolBar);

    // The action and the button shown for it both get the name, and each button is 23 pixels wide.
    auto button = [this](const char* name, int picture, const char* hint, void (TfrmMain::*click)()) {
        QAction* action = toolBar->addAction(ToolPicture(picture), QString());
        action->setObjectName(name);
        action->setToolTip(hint);
        connect(action, &QAction::triggered, this, click);
        QWidget* shown = toolBar->widgetForAction(action);
        shown->setObjectName(name);
        shown->setFixedWidth(23);
        return action;
    };
    auto separator = [this](const char* name, int width) {
        QWidget* line = ToolSeparator(width);
        line->setObjectName(name);
        toolBar->addWidget(line);
        return line;
    };
    tbSearch = button("tbSearch", 0, "Serach all device", &TfrmMain::tbSearchClick);
    tbConnect = button("tbConnect", 1, "Connect to a device", &TfrmMain::tbConnectClick);
    afterConnectSeparator = separator("ToolButton3", 9);
    tbFirmware = button("tbFirmware", 3, "Upgrade firmware", &TfrmMain::tbFirmwareClick);
    tbUpgradeMany = button("tbUpgradeMany", 4, "Upgrade many devices", &TfrmMain::tbUpgradeManyClick);
    beforeChangeIpSeparator = separator("ToolButton6", 8);
    tbIP = button("tbIP", 2, "Temporary change IP address", &TfrmMain::tbIPClick);
}

void TfrmMain::CreateMenus() {
    QMenuBar* MainMenu1 = menuBar();
    MainMenu1->setObjectName("MainMenu1");
    auto item = [this](QMenu* menu, const char* name, const char* caption, void (TfrmMain::*click)()) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(name);
        // A null click leaves the item unconnected, as for the four disabled commands.
        if (click)
            connect(action, &QAction::triggered, this, click);
        return action;
    };
    auto separator = [](QMenu* menu, const char* name) { menu->addSeparator()->setObjectName(name); };

    serverMenu = MainMenu1->addMenu("&Server");
    serverMenu->setObjectName("Server1");
    searchAllAction = item(serverMenu, "Searchalldevice1", "S&earch all device", &TfrmMain::Searchalldevice1Click);
    connectAction = item(serverMenu, "Connecttoadevice1", "&Connect to a device", &TfrmMain::Connecttoadevice1Click);
    separator(serverMenu, "N1");
    quitAction = item(serverMenu, "Quit1", "&Quit", &TfrmMain::Quit1Click);

    toolsMenu = MainMenu1->addMenu("&Tools");
    toolsMenu->setObjectName("Tools1");
    mnuUpgrade = item(toolsMenu, "mnuUpgrade", "&Upgrade firmware", &TfrmMain::mnuUpgradeClick);
    mnuUpgradeMany = item(toolsMenu, "mnuUpgradeMany", "Upgrade &many devices...", &TfrmMain::mnuUpgradeManyClick);
    separator(toolsMenu, "N2");
    // Four commands the boxes offer no protocol for: always disabled.
    uploadSettingAction = item(toolsMenu, "Loaddevicesetting1", "U&pload device setting", nullptr);
    downloadSettingAction = item(toolsMenu, "Downloaddevicesetting1", "D&ownload device setting", nullptr);
    separator(toolsMenu, "N3");
    mnuChangeIP = item(toolsMenu, "mnuChangeIP", "&Temporary change IP address", &TfrmMain::mnuChangeIPClick);
    separator(toolsMenu, "N4");
    resetDeviceAction = item(toolsMenu, "Resetdevice1", "&Reset device", nullptr);
    resetPortAction = item(toolsMenu, "Resetport1", "R&eset port", nullptr);
    for (QAction* never : {uploadSettingAction, downloadSettingAction, resetDeviceAction, resetPortAction})
        never->setEnabled(false);

    helpMenu = MainMenu1->addMenu("&Help");
    helpMenu->setObjectName("Help1");
    aboutAction = item(helpMenu, "About1", "&About", &TfrmMain::About1Click);
}

void TfrmMain::CreateList() {
    deviceList = new DeviceListView(this);
    deviceList->setObjectName("ListView1");
    setCentralWidget(deviceList);
    // Each selection change re-enables or disables the commands that need a selected row.
    connect(deviceList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfrmMain::ListView1SelectItem);
    deviceList->onMouseDown = [this] { ListView1MouseDown(); };
    deviceList->onEditing = [this] { return ListView1Editing(); };
    QAbstractItemModel* rows = deviceList->model();
    // Rows inserted or removed by a refresh keep the many-upgrade command in step with the row
    // count.
    connect(rows, &QAbstractItemModel::rowsInserted, this, &TfrmMain::UpdateUpgradeManyState);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, &TfrmMain::UpdateUpgradeManyState);
    // The list starts empty, so the many-upgrade command starts disabled.
    UpdateUpgradeManyState();
}

void TfrmMain::FormCreate() { setWindowTitle(QString::fromLatin1(AppTitle)); }

// The search dialog's result is not looked at; the list is refreshed however it closed.
void TfrmMain::Searchalldevice1Click() {
    searchDialog->exec();
    RefreshDeviceList();
}

void TfrmMain::Connecttoadevice1Click() {
    // No refusal is given, so only the dialog's own address check applies.
    const std::optional<std::string> address = ipDialog->Ask();
    if (!address)
        return;
    // Up to 5 s: the window stays painted and shows that it waits.
    const int found = [&] {
        const BusyCursor busy;
        return ops_.SearchOne(address->c_str(), PaintWhileBusy);
    }();
    // Any result other than exactly one box found, error codes included, gives the same warning.
    if (found != 1)
        messages_.ShowAppMessage(kNoDeviceText, MessageKind::Warning);
    // The list is refreshed even when nothing was found, since the device table may have changed.
    RefreshDeviceList();
}

void TfrmMain::mnuUpgradeClick() {
    // The box is taken from the row when the command starts; later selection changes do not affect
    // it.
    const std::optional<ListedBox> box = deviceList->SelectedBox();
    if (!box) {
        messages_.ShowAppMessage(kNoSelection, MessageKind::Warning);
        return;
    }
    filedlg.SetTitle("Open firmware file");
    // A cancelled file choice ends the command before any password is asked for.
    if (!filedlg.Execute())
        return;
    const std::optional<std::string> password = PasswordFor(*box, *passwordDialog);
    if (!password)
        return;
    // The image loader takes UTF-8 names on every system (QFile::encodeName
    // would give the ANSI code page on Windows).
    progressDialog->Run({box->ipText, filedlg.FileName().toUtf8().toStdString(), *password});
}

// The list is not refreshed afterwards, as after the single upgrade.
void TfrmMain::mnuUpgradeManyClick() { TfrmManyUpgrade::Run(ops_, messages_, this, deviceList->Rows()); }

void TfrmMain::mnuChangeIPClick() {
    const std::optional<ListedBox> box = deviceList->SelectedBox();
    if (!box) {
        messages_.ShowAppMessage(kNoSelection, MessageKind::Warning);
        return;
    }
    const std::optional<std::string> password = PasswordFor(*box, *passwordDialog);
    if (!password)
        return;
    // Two boxes at one address would both answer there, and some addresses
    // no box can use: refused before anything is sent, and the operator may
    // type another.
    const std::vector<DeviceRowTexts> rows = deviceList->Rows();
    // Each typed address is checked against the adapters listed at that moment and then against
    // the rows taken before the dialog opened; the first reason found is shown and the dialog
    // stays open.
    const std::optional<std::string> newAddress = ipDialog->Ask([&](const QString& typed) {
        if (const QString why = UnusableNewAddress(box->mac, typed, ops_.Adapters()); !why.isEmpty())
            return "IP address [" + typed + "] " + why + "!";
        const int holder = RowHoldingAddress(rows, box->mac, typed);
        // The other box is named by the MAC text of its row.
        return holder < 0 ? QString() : AddressTakenText(typed, rows[holder][colMacAddress]);
    });
    if (!newAddress)
        return;
    // Up to 5 s: the window stays painted and shows that it waits.
    const IpChangeResult r = [&] {
        const BusyCursor busy;
        // The change is addressed to the box at its listed address and MAC, as its row gave them.
        return IpChangeResultOf(ops_.ChangeIp(box->mac.data(), box->ipText.c_str(), newAddress->c_str(),
                                              password->c_str(), PaintWhileBusy));
    }();
    // Only Changed is shown as information; every other result is a warning.
    const bool changed = r == IpChangeResult::Changed;
    messages_.ShowAppMessage(IpChangeResultText(r), changed ? MessageKind::Information : MessageKind::Warning);
    // The list is refreshed only after a successful change.
    if (changed)
        RefreshDeviceList();
}

void TfrmMain::Quit1Click() { close(); }

void TfrmMain::About1Click() { aboutDialog->exec(); }

void TfrmMain::ListView1SelectItem() { UpdateCommandState(); }

// Makes the selection follow the current row: if the current index is valid after a press or
// release, its row is selected again; otherwise the selection is cleared.
void TfrmMain::ListView1MouseDown() {
    const QModelIndex focused = deviceList->currentIndex();
    deviceList->SelectRow(focused.isValid() ? focused.row() : -1);
}

// Every edit request is refused.
bool TfrmMain::ListView1Editing() { return false; }

void TfrmMain::RefreshDeviceList() {
    // Noted before any row changes, as a position rather than a box.
    const int noted = deviceList->SelectedRow();

    const MergedRows merged = MergeDeviceRows(deviceList->Rows(), ReadDeviceRows());

    // Removed rows go from the bottom up, so the positions above stay valid;
    // the kept rows are then rewritten in place and new rows added below.
    for (int r = static_cast<int>(merged.kept.size()) - 1; r >= 0; --r)
        if (!merged.kept[r])
            deviceList->removeRow(r);
    // After the removals, rowCount equals the number of kept rows. Example: with kept t, f, t and
    // three merged rows, two rows remain and only row 2 is inserted.
    const int count = static_cast<int>(merged.rows.size());
    for (int r = deviceList->rowCount(); r < count; ++r) {
        deviceList->insertRow(r);
        for (int c = 0; c < kDeviceColumnCount; ++c) {
            auto* item = new QTableWidgetItem;
            // Cells can be selected but not edited.
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            deviceList->setItem(r, c, item);
        }
    }
    // Tips come from the adapters listed now; a row with no tip has any old tip cleared below.
    const std::map<QString, QString> tips = ReadDeviceRowToolTips(ops_.Adapters());
    for (int r = 0; r < count; ++r) {
        const auto tip = tips.find(merged.rows[r][colMacAddress]);
        for (int c = 0; c < kDeviceColumnCount; ++c) {
            // Every cell is rewritten, so kept rows show their box's latest texts.
            deviceList->item(r, c)->setText(merged.rows[r][c]);
            deviceList->item(r, c)->setToolTip(tip == tips.end() ? QString() : tip->second);
        }
    }

    // rowAt(0) gives -1 when no row lies at the top of the viewport; RestoredSelection clamps that
    // value.
    const int topVisible = deviceList->rowAt(0);
    // The noted position is reused as it is; only a row count that falls below it moves the
    // selection up to the last row.
    deviceList->SelectRow(RestoredSelection(noted, count, topVisible));
    // Removing the selected row may or may not be reported as a selection
    // change; settle the commands here either way.
    UpdateCommandState();
}

void TfrmMain::UpdateCommandState() {
    // Only the selection matters here; the many-upgrade command follows the row count instead.
    const bool selected = deviceList->SelectedRow() >= 0;
    for (QAction* command : {mnuUpgrade, mnuChangeIP, tbFirmware, tbIP})
        command->setEnabled(selected);
}

void TfrmMain::UpdateUpgradeManyState() {
    // Enabled whenever rows exist, whether or not one is selected.
    const bool listed = deviceList->rowCount() > 0;
    mnuUpgradeMany->setEnabled(listed);
    tbUpgradeMany->setEnabled(listed);
}
