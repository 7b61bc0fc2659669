// SPDX-License-Identifier: MIT
// The main window: the list of boxes, the menu and the tool bar. The list is
// a copy of the device table, rebuilt after every command that may have
// changed the table; the upgrade and IP-change commands take the box they
// act on from the texts of the selected row. Each widget's object name is
// its component name (ListView1, Searchalldevice1, ...), given beside it
// where the member's name differs. The dialogs belong to it: they stand
// over it and go with it.
#pragma once

#include <QMainWindow>
#include <functional>

#include "ui/FileDialog.h"

class AppMessages;
class DeviceListView;
class DeviceOperations;
class QAction;
class QMenu;
class QToolBar;
class TfrmAbout;
class TfrmIP;
class TfrmPasswd;
class TfrmProgress;
class TfrmSearch;

// Runs with a form's component name just before that form is created.
// Tests use it to make a creation fail.
using BeforeFormCreated = std::function<void(const char* formName)>;

class TfrmMain : public QMainWindow {
public:
    // The window, then its dialogs in the order frmSearch, frmIP,
    // frmPasswd, frmProgress, frmAbout, all hidden. ops: what the commands
    // and the dialogs ask of the boxes; messages: where they tell the
    // operator; before: runs before each dialog.
    TfrmMain(DeviceOperations& ops, AppMessages& messages, const BeforeFormCreated& before = {});

    QToolBar* toolBar;  // ToolBar1
    QAction* tbSearch;
    QAction* tbConnect;
    QWidget* afterConnectSeparator;  // ToolButton3
    QAction* tbFirmware;
    QAction* tbUpgradeMany;
    QWidget* beforeChangeIpSeparator;  // ToolButton6
    QAction* tbIP;

    DeviceListView* deviceList;  // ListView1

    QMenu* serverMenu;                // Server1
    QAction* searchAllAction;         // Searchalldevice1
    QAction* connectAction;           // Connecttoadevice1
    QAction* quitAction;              // Quit1
    QMenu* toolsMenu;                 // Tools1
    QAction* mnuUpgrade;
    QAction* mnuUpgradeMany;
    QAction* uploadSettingAction;     // Loaddevicesetting1
    QAction* downloadSettingAction;   // Downloaddevicesetting1
    QAction* mnuChangeIP;
    QAction* resetDeviceAction;       // Resetdevice1
    QAction* resetPortAction;         // Resetport1
    QMenu* helpMenu;                  // Help1
    QAction* aboutAction;             // About1

    OpenFileDialog filedlg;

    TfrmSearch* searchDialog;      // frmSearch
    TfrmIP* ipDialog;              // frmIP
    TfrmPasswd* passwordDialog;    // frmPasswd
    TfrmProgress* progressDialog;  // frmProgress
    TfrmAbout* aboutDialog;        // frmAbout

    // Event handlers.
    void FormCreate();
    void Searchalldevice1Click();
    void tbSearchClick() { Searchalldevice1Click(); }
    void Connecttoadevice1Click();
    void tbConnectClick() { Connecttoadevice1Click(); }
    void mnuUpgradeClick();
    void tbFirmwareClick() { mnuUpgradeClick(); }
    void mnuUpgradeManyClick();
    void tbUpgradeManyClick() { mnuUpgradeManyClick(); }
    void mnuChangeIPClick();
    void tbIPClick() { mnuChangeIPClick(); }
    void Quit1Click();
    void About1Click();
    void ListView1SelectItem();
    void ListView1MouseDown();
    bool ListView1Editing();

private:
    void CreateToolBar();
    void CreateMenus();
    void CreateList();
    void CreateDialogs(const BeforeFormCreated& before);

    void RefreshDeviceList();
    void UpdateCommandState();
    // The many-box upgrade needs a box in the list, selected or not.
    void UpdateUpgradeManyState();

    DeviceOperations& ops_;
    AppMessages& messages_;
};
