// SPDX-License-Identifier: MIT
// The main window: the list of boxes, the menu and the tool bar. The list is
// a copy of the device table, rebuilt after every command that may have
// changed the table; the upgrade and IP-change commands take the box they
// act on from the texts of the selected row.
#pragma once

#include <QMainWindow>

#include "ui/FileDialog.h"

class DeviceListView;
class QAction;
class QMenu;
class QToolBar;

class TfrmMain : public QMainWindow {
public:
    explicit TfrmMain(QWidget* parent = nullptr);

    QToolBar* ToolBar1;
    QAction* tbSearch;
    QAction* tbConnect;
    QWidget* ToolButton3;  // separator
    QAction* tbFirmware;
    QAction* tbUpgradeMany;
    QWidget* ToolButton6;  // separator
    QAction* tbIP;

    DeviceListView* ListView1;

    QMenu* Server1;
    QAction* Searchalldevice1;
    QAction* Connecttoadevice1;
    QAction* N1;
    QAction* Quit1;
    QMenu* Tools1;
    QAction* mnuUpgrade;
    QAction* mnuUpgradeMany;
    QAction* N2;
    QAction* Loaddevicesetting1;
    QAction* Downloaddevicesetting1;
    QAction* N3;
    QAction* mnuChangeIP;
    QAction* N4;
    QAction* Resetdevice1;
    QAction* Resetport1;
    QMenu* Help1;
    QAction* About1;

    OpenFileDialog filedlg;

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

    void RefreshDeviceList();
    void UpdateCommandState();
    // The many-box upgrade needs a box in the list, selected or not.
    void UpdateUpgradeManyState();
};

extern TfrmMain* frmMain;
