// SPDX-License-Identifier: MIT
// The main window: its list, tool bar and menus, and its commands with the
// device operations running on a virtual LAN of simulated boxes, the
// dialogs answered by a script, messages recorded and the upgrade replaced.
#include <QAction>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QTimer>
#include <QToolTip>
#include <QtTest>
#include <optional>
#include <tuple>

#include "protocol/channel.h"
#include "tests/support/box_lan.h"
#include "tests/ui/TestMainWindowDriver.h"
#include "tests/ui/WindowFixture.h"
#include "ui/About.h"
#include "ui/AppMessage.h"
#include "ui/AppTitle.h"
#include "ui/DeviceList.h"
#include "ui/DeviceListView.h"
#include "ui/Main.h"
#include "ui/Progress.h"

using namespace qmb::test;

namespace {

// What the replaced upgrade entry was called with.
struct UpgradeCall {
    // Kept as std::string copies, so the texts outlive the pointers the window passed; the upgrade
    // test compares them with the row's address cell, the file it queued and the password it
    // typed.
    std::string ipText, path, password;
};
// Empty means the upgrade entry was never reached; init resets it before every test, so a leftover
// call from an earlier test cannot pass for a new one.
std::optional<UpgradeCall> upgradeCall;

// Stands in for the real upgrade. It records its arguments, reports one progress step and returns
// 1, which the window answers with "Firmware upgrade successful!". Nothing is sent to the virtual
// LAN.
int RecordUpgrade(const char* ipText, const char* path, const char* password, const ProgressCall& progress,
                  const IdleCall&) {
    upgradeCall = UpgradeCall{ipText, path, password};
    // One progress report at 50, so the progress callback the window hands over is called at least
    // once during an upgrade.
    progress(50);
    return 1;
}

// A box the list has not been told about, stored behind its back: a
// refresh would show it.
void StoreUnlistedBox() { StoreDeviceRecord(LetterRecord('Z'), true); }

}  // namespace

// Each private slot is one test. It drives frmMain through its actions, with the device operations
// in ops either replaced for the test or left to run on the test's TwoBoxLan, the dialogs answered
// by a DialogScript and the messages caught by an AppMessageRecorder.
class TestMainWindow : public WindowFixture {
    Q_OBJECT

    DeviceListView* List() { return frmMain->deviceList; }

    // Reads the item's text directly; it assumes the row and column exist and holds no guard for
    // an empty list.
    QString Cell(int row, int column) { return List()->item(row, column)->text(); }

    // Column 0 of every row, top to bottom: what the list shows, compared whole against the boxes
    // a test expects.
    QStringList Captions() {
        QStringList captions;
        for (int r = 0; r < List()->rowCount(); ++r)
            captions << Cell(r, 0);
        return captions;
    }

    // Clicks the centre of column 2. With whole-row selection, any cell selects the row; the Ports
    // column is simply one that is always on screen at the initial width.
    void ClickRow(int row) {
        const QRect cell = List()->visualRect(List()->model()->index(row, 2));
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // True while the "Box Z" record stored by StoreUnlistedBox has not reached the list, that is,
    // while nothing has refreshed the list since it was stored.
    bool Unlisted() { return !Captions().contains("Box Z"); }

private slots:
    void init() {
        // Start every test from an empty list.
        ops.searchAll = [](int, const IdleCall&) {
            ClearDeviceTable();
            return 1;
        };
        frmMain->searchAllAction->trigger();
        ops.searchAll = nullptr;
        // Every test runs with the upgrade replaced, so a command that reaches it never touches a
        // box.
        ops.upgrade = RecordUpgrade;
        upgradeCall.reset();
        QCOMPARE(List()->rowCount(), 0);
    }
    // Puts the real upgrade back after each test.
    void cleanup() { ops.upgrade = nullptr; }

    void listIsAReadOnlyReportWithFixedColumns() {
        QCOMPARE(frmMain->windowTitle(), QString(AppTitle));
        DeviceListView* list = List();
        QCOMPARE(frmMain->centralWidget(), list);
        const char* headers[] = {"Server Name", "Server Position", "Ports", "IP Address",
                                 "MAC Address", "Firmware Version", "Password"};
        // These add up to 750 pixels, the figure the scroll-bar check below relies on.
        const int widths[] = {160, 160, 50, 100, 120, 100, 60};
        QCOMPARE(list->columnCount(), 7);
        for (int c = 0; c < 7; ++c) {
            QCOMPARE(list->horizontalHeaderItem(c)->text(), QString(headers[c]));
            QCOMPARE(list->horizontalHeader()->sectionSize(c), widths[c]);
            QCOMPARE(list->horizontalHeader()->sectionResizeMode(c), QHeaderView::Fixed);
        }
        QVERIFY(list->horizontalHeader()->isVisible());
        QVERIFY(!list->horizontalHeader()->sectionsClickable());
        QVERIFY(!list->verticalHeader()->isVisible());
        QVERIFY(!list->isSortingEnabled());
        QVERIFY(list->showGrid());
        QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
        // 750 pixels of columns do not fit the initial window: it scrolls sideways.
        QVERIFY(list->horizontalScrollBar()->maximum() > 0);
        // The list follows the window's size.
        const int before = list->width();
        // Widening by 182 pixels (800 − 618) must widen the list by the same amount. QTRY_COMPARE
        // keeps processing events until the layout has caught up. The expected width assumes the
        // window starts 618 wide.
        frmMain->resize(800, 413);
        QTRY_COMPARE(list->width(), before + 800 - 618);
        // Restores the starting size so later tests see the same layout and scroll state.
        frmMain->resize(618, 413);
    }

    void toolBarButtonsPicturesAndHints() {
        QToolBar* bar = frmMain->toolBar;
        QCOMPARE(bar->height(), 25);
        QVERIFY(bar->y() < List()->y());
        const QList<QAction*> actions = bar->actions();
        // Seven entries: the five buttons checked below plus two separator widgets, at places 2
        // and 5.
        QCOMPARE(actions.size(), 7);
        QCOMPARE(actions[0], frmMain->tbSearch);
        QCOMPARE(actions[1], frmMain->tbConnect);
        QCOMPARE(bar->widgetForAction(actions[2]), frmMain->afterConnectSeparator);
        QCOMPARE(actions[3], frmMain->tbFirmware);
        QCOMPARE(actions[4], frmMain->tbUpgradeMany);
        QCOMPARE(bar->widgetForAction(actions[5]), frmMain->beforeChangeIpSeparator);
        QCOMPARE(actions[6], frmMain->tbIP);
        QCOMPARE(frmMain->afterConnectSeparator->width(), 9);
        QCOMPARE(frmMain->beforeChangeIpSeparator->width(), 8);

        // One entry per button: its action, the number of its picture in the resources, its hint
        // text and whether it is enabled while the list is empty.
        const struct {
            QAction* button;
            int picture;
            const char* hint;
            bool enabled;
        } buttons[] = {{frmMain->tbSearch, 0, "Serach all device", true},
                       {frmMain->tbConnect, 1, "Connect to a device", true},
                       {frmMain->tbFirmware, 3, "Upgrade firmware", false},
                       {frmMain->tbUpgradeMany, 4, "Upgrade many devices", false},
                       {frmMain->tbIP, 2, "Temporary change IP address", false}};
        for (const auto& b : buttons) {
            auto* shown = qobject_cast<QToolButton*>(bar->widgetForAction(b.button));
            QVERIFY(shown);
            QCOMPARE(shown->width(), 23);
            QCOMPARE(shown->toolButtonStyle(), Qt::ToolButtonIconOnly);
            QVERIFY(shown->autoRaise());  // flat
            QCOMPARE(b.button->toolTip(), QString(b.hint));
            QCOMPARE(b.button->isEnabled(), b.enabled);
            // Both images are converted to ARGB32 so the comparison looks at pixels, not at the
            // format each image happened to load in.
            const QImage expected = QImage(QString(":/pictures/tool%1.png").arg(b.picture))
                                        .convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(b.button->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32),
                     expected);
        }
        // The first button sits 2 pixels in from the tool bar's left edge.
        QCOMPARE(bar->widgetForAction(frmMain->tbSearch)->x(), 2);

        // Resting the pointer on the search button shows its hint.
        QWidget* search = bar->widgetForAction(frmMain->tbSearch);
        const QPoint at(5, 5);
        // A synthetic tool-tip event at (5, 5) inside the button, with the matching screen
        // position. QTRY_VERIFY waits because the tip may only appear once events are processed.
        QHelpEvent help(QEvent::ToolTip, at, search->mapToGlobal(at));
        QApplication::sendEvent(search, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QString("Serach all device"));
        // Hidden again so the tip does not linger into later tests.
        QToolTip::hideText();
    }

    void menusCaptionsAndEnabledState() {
        const QList<QAction*> menus = frmMain->menuBar()->actions();
        QCOMPARE(menus.size(), 3);
        QCOMPARE(menus[0]->text(), QString("&Server"));
        QCOMPARE(menus[1]->text(), QString("&Tools"));
        QCOMPARE(menus[2]->text(), QString("&Help"));

        // Writes each menu as text: "-" for a separator, the caption with " (off)" when disabled,
        // and " with a shortcut" when it has one. No expected item carries a shortcut, so any
        // shortcut fails the comparison.
        auto layout = [](QMenu* menu) {
            QStringList items;
            for (QAction* a : menu->actions()) {
                items << (a->isSeparator() ? "-" : a->text() + (a->isEnabled() ? "" : " (off)"));
                if (!a->shortcut().isEmpty())
                    items.back() += " with a shortcut";
            }
            return items;
        };
        const QStringList server = {"S&earch all device", "&Connect to a device", "-", "&Quit"};
        const QStringList tools = {"&Upgrade firmware (off)", "Upgrade &many devices... (off)", "-",
                                   "U&pload device setting (off)", "D&ownload device setting (off)", "-",
                                   "&Temporary change IP address (off)", "-",
                                   "&Reset device (off)", "R&eset port (off)"};
        QCOMPARE(layout(frmMain->serverMenu), server);
        QCOMPARE(layout(frmMain->toolsMenu), tools);
        QCOMPARE(layout(frmMain->helpMenu), QStringList({"&About"}));

        // With a row selected the upgrade and IP change come on; the other
        // four never do.
        StoreLetters("A");
        ops.searchAll = [](int, const IdleCall&) { return 1; };
        frmMain->searchAllAction->trigger();
        ops.searchAll = nullptr;
        // After a refresh into an empty selection, the single row is selected, which is what turns
        // the commands on.
        QCOMPARE(List()->SelectedRow(), 0);
        for (QAction* on : {frmMain->mnuUpgrade, frmMain->mnuChangeIP, frmMain->tbFirmware, frmMain->tbIP})
            QVERIFY(on->isEnabled());
        for (QAction* off : {frmMain->uploadSettingAction, frmMain->downloadSettingAction,
                             frmMain->resetDeviceAction, frmMain->resetPortAction})
            QVERIFY(!off->isEnabled());
    }

    void pressOnEmptyAreaKeepsTheFocusedRowSelected() {
        StoreLetters("ABC");
        ops.searchAll = [](int, const IdleCall&) { return 1; };
        frmMain->searchAllAction->trigger();
        ops.searchAll = nullptr;
        ClickRow(1);
        QCOMPARE(List()->SelectedRow(), 1);
        for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
            // A press 5 pixels above the viewport's bottom-left corner, below the three rows, with
            // each button in turn; neither may drop or move the selection.
            QTest::mouseClick(List()->viewport(), button, {}, QPoint(5, List()->viewport()->height() - 5));
            QCOMPARE(List()->SelectedRow(), 1);
            QCOMPARE(List()->currentIndex().row(), 1);
        }
        // Ctrl-clicking the selected row would unselect it; the press
        // selects it again.
        const QRect cell = List()->visualRect(List()->model()->index(1, 0));
        // A Ctrl-click on the selected row, the gesture that would normally unselect it in
        // single-selection mode.
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
        QCOMPARE(List()->SelectedRow(), 1);
        QVERIFY(frmMain->mnuUpgrade->isEnabled());
        // Keyboard moves the selection, and the commands follow it.
        List()->setFocus();
        // The list needs the focus before the Down key reaches it; row 1 then moves to row 2.
        QTest::keyClick(List(), Qt::Key_Down);
        QCOMPARE(List()->SelectedRow(), 2);
    }

    void editingIsRefused() {
        StoreLetters("A");
        ops.searchAll = [](int, const IdleCall&) { return 1; };
        frmMain->searchAllAction->trigger();
        ops.searchAll = nullptr;
        const QModelIndex caption = List()->model()->index(0, 0);
        QVERIFY(!frmMain->ListView1Editing());
        // Three ways of starting an edit are tried in turn: the view's own edit call, F2 and a
        // double-click. None may leave an editor widget or change the caption.
        List()->edit(caption);
        QTest::keyClick(List(), Qt::Key_F2);
        const QRect cell = List()->visualRect(caption);
        QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY(List()->viewport()->findChildren<QLineEdit*>().isEmpty());
        QCOMPARE(Cell(0, 0), QString("Box A"));
    }

    // Connect.
    void connectCancelledAsksNothingAndKeepsTheList() {
        TwoBoxLan lan;
        // Stored without listing it: if cancelling refreshed the list, "Box Z" would show up.
        StoreUnlistedBox();
        DialogScript script(*frmMain);
        script.Cancel(frmIP);
        AppMessageRecorder messages(appMessages);
        // Left-over text; cancelling must still send nothing and leave the list alone.
        frmIP->addressEdit->setText("stale text");
        frmMain->connectAction->trigger();
        QCOMPARE(script.shown, QStringList({"frmIP"}));
        QVERIFY(script.unexpected.isEmpty());
        // Nothing at all went out on the LAN, so the cancel stopped before any probe.
        QVERIFY(lan.lan.sent.empty());
        QVERIFY(messages.messages.empty());
        QVERIFY(Unlisted());
    }

    void connectListsTheBoxThatAnswers() {
        TwoBoxLan lan;
        DialogScript script(*frmMain);
        QString editAtShow;
        // The edit's text as the dialog appears. Checked below to show the window clears "stale
        // text" before showing it.
        script.onShown = [&](QDialog*) { editAtShow = frmIP->addressEdit->text(); };
        script.Ok(frmIP, "198.18.1.11");
        AppMessageRecorder messages(appMessages);
        frmIP->addressEdit->setText("stale text");
        frmMain->tbConnect->trigger();
        QCOMPARE(editAtShow, QString());  // cleared before the showing
        QVERIFY(messages.messages.empty());
        // The list was empty after init, so only the box that answered the connect appears,
        // selected as the only row.
        QCOMPARE(Captions(), QStringList({"South"}));
        QCOMPARE(Cell(0, colIpAddress), QString("198.18.1.11"));
        QCOMPARE(Cell(0, colMacAddress), QString("00-1A-2B-3C-4D-02"));
        QCOMPARE(Cell(0, colPassword), QString("Y"));
        QCOMPARE(List()->SelectedRow(), 0);
    }

    void searchReachesEveryAdapterAndRowsNameTheirs() {
        TwoBoxLan lan;
        // The two boxes are added again, on adapter indices 2 and 4, to match the two adapters
        // added below. South's address is outside segb's range, so it can only be told apart by
        // the adapter it answered on.
        lan.boxes.Clear();
        lan.boxes.Add(MakeBox("North", 1, "198.18.10.10"), 2);
        lan.boxes.Add(MakeBox("South", 2, "10.9.8.7"), 4);  // foreign to its segment
        for (const auto& [name, index, address] : {std::tuple{"sega", 2u, "198.18.10.1"},
                                                    std::tuple{"segb", 4u, "198.18.20.1"}}) {
            qmb::net::Adapter a;
            a.name = name;
            a.index = index;
            a.address = qmb::net::ParseAddress(address);
            a.up = a.broadcastCapable = true;
            lan.lan.adapters.push_back(a);
        }
        frmMain->searchAllAction->trigger();
        QCOMPARE(Captions(), QStringList({"North", "South"}));
        for (int c = 0; c < kDeviceColumnCount; ++c) {
            // Every cell of a row carries the same tip, naming the adapter the box answered on.
            QCOMPARE(List()->item(0, c)->toolTip(), QString("Answered on sega"));
            QCOMPARE(List()->item(1, c)->toolTip(), QString("Answered on segb"));
        }
        // A box whose adapter the host no longer lists gets no tip.
        lan.lan.adapters.erase(lan.lan.adapters.begin());
        ops.searchAll = [](int, const IdleCall&) { return 1; };  // a refresh from the table as it stands
        frmMain->searchAllAction->trigger();
        ops.searchAll = nullptr;
        // North's adapter is no longer listed by the host, so its tip is empty; South's adapter
        // still is, so its tip stays.
        QCOMPARE(List()->item(0, colServerName)->toolTip(), QString());
        QCOMPARE(List()->item(1, colServerName)->toolTip(), QString("Answered on segb"));
    }

    void connectWithoutAnswerWarnsAndDropsTheBoxThatHeldTheAddress() {
        TwoBoxLan lan;
        frmMain->searchAllAction->trigger();
        QCOMPARE(Captions(), QStringList({"North", "South"}));
        lan.boxes.boxes[0].config().faults.silent = true;
        DialogScript script(*frmMain);
        script.Ok(frmIP, "198.18.1.10");
        AppMessageRecorder messages(appMessages);
        frmMain->connectAction->trigger();
        QCOMPARE(Texts(messages), QStringList({"Device does not exist or power off!"}));
        QCOMPARE(messages.messages[0].kind, MessageKind::Warning);
        // The listed box that held the address is removed, and the selection falls on the row that
        // remains.
        QCOMPARE(Captions(), QStringList({"South"}));
        QCOMPARE(List()->SelectedRow(), 0);
    }

    // IP change.
    void ipChange_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("password");  // empty: not asked
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QStringList>("dialogs");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("information");
        QTest::addColumn<QString>("ipAfter");

        // Row 1 is South, which has a password, so the password dialog comes first and the address
        // dialog second.
        const QStringList both = {"frmPasswd", "frmIP"};
        QTest::newRow("no password asked") << 0 << "" << false << QStringList({"frmIP"})
                                           << "IP address changed successful!" << true << "198.18.1.50";
        QTest::newRow("right password") << 1 << "secret" << false << both
                                        << "IP address changed successful!" << true << "198.18.1.50";
        QTest::newRow("wrong password") << 1 << "guess" << false << both << "Password error!" << false
                                        << "198.18.1.11";
        // The right password, but the box is silent: the change never lands, and the address
        // stays.
        QTest::newRow("no answer") << 1 << "secret" << true << both << "Device does not exist or power off!"
                                   << false << "198.18.1.11";
    }
    void ipChange() {
        QFETCH(int, row);
        QFETCH(QString, password);
        QFETCH(bool, silent);
        QFETCH(QStringList, dialogs);
        QFETCH(QString, message);
        QFETCH(bool, information);
        QFETCH(QString, ipAfter);

        TwoBoxLan lan;
        frmMain->searchAllAction->trigger();
        ClickRow(row);
        lan.boxes.boxes[row].config().faults.silent = silent;
        StoreUnlistedBox();
        // Only the rows that end in the information message change the box.
        const bool changes = information;

        DialogScript script(*frmMain);
        // Stays "not shown" unless the password dialog appears, so an unexpected password dialog
        // is caught by the dialog list, not by this value.
        QString passwordAtShow = "not shown";
        script.onShown = [&](QDialog* d) {
            if (d == frmPasswd)
                passwordAtShow = frmPasswd->passwordEdit->text();
        };
        if (!password.isEmpty())
            script.Ok(frmPasswd, password);
        script.Ok(frmIP, "198.18.1.50");
        AppMessageRecorder messages(appMessages);
        // Left-over text that must be cleared before the password dialog shows, as checked below.
        frmPasswd->passwordEdit->setText("left over");
        frmMain->tbIP->trigger();

        QCOMPARE(script.shown, dialogs);
        QVERIFY(script.unexpected.isEmpty());
        if (!password.isEmpty())
            QCOMPARE(passwordAtShow, QString());
        QCOMPARE(Texts(messages), QStringList({message}));
        QCOMPARE(messages.messages[0].kind, information ? MessageKind::Information : MessageKind::Warning);
        QCOMPARE(Cell(row, colIpAddress), ipAfter);
        // The box took exactly one change on success and none otherwise.
        QCOMPARE(lan.boxes.boxes[row].changesTaken(), changes ? 1 : 0);
        // The list is refreshed, and "Box Z" appears, only after a successful change.
        QCOMPARE(Unlisted(), !changes);  // refreshed only after a change
        QCOMPARE(List()->SelectedRow(), row);
    }

    void ipChangeCancelledStopsWithoutSending_data() {
        QTest::addColumn<bool>("cancelPassword");
        QTest::newRow("password cancelled") << true;
        QTest::newRow("address cancelled") << false;
    }
    void ipChangeCancelledStopsWithoutSending() {
        QFETCH(bool, cancelPassword);
        TwoBoxLan lan;
        frmMain->searchAllAction->trigger();
        ClickRow(1);
        StoreUnlistedBox();
        // Snapshot of the LAN's sends after the search, so the check below counts only what the
        // cancelled command might have sent.
        const size_t sentBefore = lan.lan.sent.size();
        DialogScript script(*frmMain);
        if (cancelPassword) {
            script.Cancel(frmPasswd);
        } else {
            script.Ok(frmPasswd, "secret");
            script.Cancel(frmIP);
        }
        AppMessageRecorder messages(appMessages);
        frmMain->mnuChangeIP->trigger();
        QCOMPARE(script.shown, cancelPassword ? QStringList({"frmPasswd"}) : QStringList({"frmPasswd", "frmIP"}));
        QVERIFY(script.unexpected.isEmpty());
        QCOMPARE(lan.lan.sent.size(), sentBefore);
        QVERIFY(messages.messages.empty());
        QVERIFY(Unlisted());
    }

    // A new address another listed box holds is refused in the address
    // dialog before anything is sent, as the dialog's own refusals are; the
    // dialog stays open and takes a free address then.
    void ipChangeOntoAListedBoxsAddressIsRefusedBeforeSending() {
        TwoBoxLan lan;
        frmMain->searchAllAction->trigger();
        ClickRow(0);  // North, onto South's address
        const size_t sentBefore = lan.lan.sent.size();
        DialogScript script(*frmMain);
        script.Ok(frmIP, "198.18.1.11");
        AppMessageRecorder messages(appMessages);
        std::optional<size_t> sentAtRefusal;
        // Runs on the first message, the refusal, while the address dialog is still open. It
        // records how much had been sent and posts a zero-time timer that types a free address and
        // presses OK inside the dialog's own event loop. The guard stops the later success message
        // from doing it again.
        messages.onMessage = [&](const AppMessage&) {
            if (sentAtRefusal)
                return;
            sentAtRefusal = lan.lan.sent.size();
            QVERIFY(frmIP->isVisible());
            QTimer::singleShot(0, [this] {
                frmIP->addressEdit->setText("198.18.1.50");
                QTest::mouseClick(frmIP->okButton, Qt::LeftButton);
            });
        };
        frmMain->mnuChangeIP->trigger();

        QCOMPARE(script.shown, QStringList({"frmIP"}));
        // The refusal names the other box by the MAC text in its row.
        QCOMPARE(Texts(messages),
                 QStringList({"IP address [198.18.1.11] is used by another device (" + Cell(1, colMacAddress) + ")!",
                              "IP address changed successful!"}));
        QCOMPARE(messages.messages[0].kind, MessageKind::Warning);
        QCOMPARE(sentAtRefusal, std::optional<size_t>(sentBefore));
        QCOMPARE(Cell(0, colIpAddress), QString("198.18.1.50"));
        QCOMPARE(lan.boxes.boxes[0].changesTaken(), 1);
        QCOMPARE(lan.boxes.boxes[1].changesTaken(), 0);
    }

    // Addresses no box can use are refused the same way: this computer's
    // own, the network and broadcast addresses of its subnet, 0.0.0.0/8 and
    // the loopback.
    void ipChangeRefusesAddressesNoBoxCanUse() {
        TwoBoxLan lan;
        frmMain->searchAllAction->trigger();
        ClickRow(0);
        qmb::net::Adapter host;
        host.name = "lanhost";
        host.index = 1;
        host.address = qmb::net::ParseAddress("198.18.0.1");
        host.prefixLength = 16;
        host.broadcast = qmb::net::ParseAddress("198.18.255.255");
        host.up = host.broadcastCapable = true;
        lan.lan.adapters = {host};
        const QStringList refused = {"198.18.0.1", "198.18.0.0", "198.18.255.255", "0.1.2.3", "127.0.0.1"};
        const size_t sentBefore = lan.lan.sent.size();
        DialogScript script(*frmMain);
        script.Ok(frmIP, refused[0]);
        AppMessageRecorder messages(appMessages);
        std::optional<size_t> sentAtRefusals;
        messages.onMessage = [&](const AppMessage&) {
            const qsizetype next = static_cast<qsizetype>(messages.messages.size());
            if (next > refused.size())
                return;
            QString text = next < refused.size() ? refused[next] : QString("198.18.1.50");
            if (next == refused.size()) {
                // The box answered on no adapter the test knows: the change
                // goes out as a plain send again.
                sentAtRefusals = lan.lan.sent.size();
                lan.lan.adapters.clear();
            }
            QTimer::singleShot(0, [this, text] {
                frmIP->addressEdit->setText(text);
                QTest::mouseClick(frmIP->okButton, Qt::LeftButton);
            });
        };
        frmMain->mnuChangeIP->trigger();

        QCOMPARE(Texts(messages),
                 QStringList({"IP address [198.18.0.1] is the address of this computer's adapter lanhost!",
                              "IP address [198.18.0.0] is the network address of the subnet of lanhost!",
                              "IP address [198.18.255.255] is the broadcast address of the subnet of lanhost!",
                              "IP address [0.1.2.3] is a 'this network' address (0.0.0.0/8)!",
                              "IP address [127.0.0.1] is a loopback address!", "IP address changed successful!"}));
        // Five refusals in a row sent nothing before the accepted address.
        QCOMPARE(sentAtRefusals, std::optional<size_t>(sentBefore));
        QCOMPARE(Cell(0, colIpAddress), QString("198.18.1.50"));
    }

    // init left the list empty, so neither command has a box.
    void commandsWithoutSelectionWarn() {
        DialogScript script(*frmMain);
        AppMessageRecorder messages(appMessages);
        // Queued ahead of the commands: if either one ran the file dialog, this answer would be
        // used up.
        frmMain->filedlg.SetNextFileName("/nonexistent/never-asked.hex");
        frmMain->mnuUpgradeClick();
        frmMain->mnuChangeIPClick();
        QCOMPARE(Texts(messages), QStringList({"Please select a device to upgrade!",
                                                        "Please select a device to upgrade!"}));
        QCOMPARE(messages.messages[1].kind, MessageKind::Warning);
        QVERIFY(script.shown.isEmpty());
        QVERIFY(!upgradeCall);
        // The file dialog was not run: its answer is still waiting.
        QVERIFY(frmMain->filedlg.Execute());
        QCOMPARE(frmMain->filedlg.FileName(), QString("/nonexistent/never-asked.hex"));
    }

    // Upgrade.
    void upgrade_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("file");  // empty: cancelled
        QTest::addColumn<bool>("passwordOk");
        QTest::addColumn<QStringList>("dialogs");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<QString>("password");

        // A path of 96 characters, so the test shows the path reaches the upgrade untruncated.
        const QString longPath = "/srv/firmware/" + QString(70, 'x') + "/release.hex";
        QTest::newRow("no password asked") << 0 << "/srv/a.hex" << true << QStringList() << true << "";
        QTest::newRow("password asked after the file") << 1 << "/srv/b.hex" << true
                                                       << QStringList({"frmPasswd"}) << true << "secret";
        QTest::newRow("long path carried whole") << 0 << longPath << true << QStringList() << true << "";
        // Row 1 needs a password, yet with the file dialog cancelled no password dialog is shown:
        // the file is asked first.
        QTest::newRow("file cancelled") << 1 << "" << true << QStringList() << false << "";
        QTest::newRow("password cancelled") << 1 << "/srv/c.hex" << false << QStringList({"frmPasswd"})
                                            << false << "";
    }
    void upgrade() {
        QFETCH(int, row);
        QFETCH(QString, file);
        QFETCH(bool, passwordOk);
        QFETCH(QStringList, dialogs);
        QFETCH(bool, runs);
        QFETCH(QString, password);

        TwoBoxLan lan;
        frmMain->searchAllAction->trigger();
        ClickRow(row);
        StoreUnlistedBox();
        const QString ipText = Cell(row, colIpAddress);

        DialogScript script(*frmMain);
        QString fileAtPassword;
        // Records the file dialog's answer whenever a dialog appears. Only the password dialog
        // can, so it shows the file was already chosen when the password was asked.
        script.onShown = [&](QDialog*) { fileAtPassword = frmMain->filedlg.FileName(); };
        if (dialogs.contains("frmPasswd")) {
            if (passwordOk)
                script.Ok(frmPasswd, "secret");
            else
                script.Cancel(frmPasswd);
        }
        AppMessageRecorder messages(appMessages);
        frmMain->filedlg.SetNextFileName(file);
        frmMain->tbFirmware->trigger();

        QCOMPARE(script.shown, dialogs);
        QVERIFY(script.unexpected.isEmpty());
        if (!dialogs.isEmpty())
            QCOMPARE(fileAtPassword, file);  // the file is asked first
        // The file dialog was run with this title in every case, the cancelled ones included.
        QCOMPARE(frmMain->filedlg.Title(), QString("Open firmware file"));
        QCOMPARE(bool(upgradeCall), runs);
        if (runs) {
            // The address the upgrade got is the selected row's address cell, read before the
            // command ran.
            QCOMPARE(QString::fromStdString(upgradeCall->ipText), ipText);
            QCOMPARE(QString::fromStdString(upgradeCall->path), file);
            // Empty for North, which has no password, and the typed "secret" for South.
            QCOMPARE(QString::fromStdString(upgradeCall->password), password);
            QCOMPARE(Texts(messages), QStringList({"Firmware upgrade successful!"}));
        } else {
            QVERIFY(messages.messages.empty());
        }
        QVERIFY(Unlisted());  // an upgrade never refreshes the list
        QCOMPARE(List()->SelectedRow(), row);
    }

    void aboutAndQuit() {
        bool aboutShown = false;
        // Fires once the About dialog's own event loop is running during the trigger. It notes
        // that the dialog is showing and closes it with its OK button, so the trigger returns.
        QTimer::singleShot(0, [&] {
            aboutShown = frmAbout->isVisible();
            frmAbout->okButton->click();
        });
        frmMain->aboutAction->trigger();
        QVERIFY(aboutShown);
        QVERIFY(!frmAbout->isVisible());

        // Quit hides the main window; showing it again leaves the window in place for anything
        // that runs after.
        frmMain->quitAction->trigger();
        QVERIFY(!frmMain->isVisible());
        frmMain->show();
    }
};

// QTEST_MAIN runs every private slot in order, with init and cleanup around each and each data
// function's rows run one by one.
QTEST_MAIN(TestMainWindow)
#include "TestMainWindow.moc"
