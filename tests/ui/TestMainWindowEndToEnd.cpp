// SPDX-License-Identifier: MIT
// The main window end to end: a real window on a private display, real
// sockets against the box simulator inside the private network. The test
// plays the operator: it chooses the commands, clicks rows, types into the
// dialogs and presses their buttons; messages are recorded instead of
// shown. The functions run in order and share the window and its list.
#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QToolBar>
#include <QtTest>
#include <filesystem>
#include <memory>

#include "sim/image_maker.h"
#include "tests/support/sim_process.h"
#include "tests/ui/TestMainWindowDriver.h"
#include "tests/ui/WindowFixture.h"
#include "ui/AppMessage.h"
#include "ui/DeviceList.h"
#include "ui/DeviceListView.h"
#include "ui/Main.h"
#include "ui/Progress.h"

using namespace qmb::test;

namespace {

// Open has no password; Locked has one; Faraway answers broadcasts with
// an address where nothing answers a direct question (198.18.2.x is not
// local); Spare is there to take a position.
std::string Boxes(const QStringList& omit, const char* lockedIp) {
    // Each entry holds one box's settings as the simulator's key = value lines; Locked's address
    // is a parameter so the restarted simulator can give it the address the IP change left it
    // with.
    const struct {
        const char* name;
        std::string lines;
    } boxes[] = {
        {"Open", "mac = 00-1A-2B-3C-6E-01\nip = 198.18.1.21\nfirmware = 1.0\n"},
        {"Locked", std::string("mac = 00-1A-2B-3C-6E-02\nip = ") + lockedIp + "\npassword = box-pass\n"},
        {"Faraway", "mac = 00-1A-2B-3C-6E-03\nip = 198.18.1.23\nreport-address = 198.18.2.5\n"},
        {"Spare", "mac = 00-1A-2B-3C-6E-04\nip = 198.18.1.24\n"},
    };
    // One [box] section per box whose name is not in omit, in table order, each closed by a blank
    // line; an empty omit writes all four boxes.
    std::string text;
    for (const auto& box : boxes)
        if (!omit.contains(box.name))
            text += std::string("[box]\nname = ") + box.name + "\n" + box.lines + "\n";
    return text;
}

}  // namespace

// The slots run in declaration order and share the window, its list and the simulator, so each
// function starts from the rows and selection the previous one left.
class TestMainWindowEndToEnd : public WindowFixture {
    Q_OBJECT

    DeviceListView* List() { return frmMain->deviceList; }

    // Returns -1 when no row's name cell matches, which later tests compare against to prove a box
    // has left the list.
    int RowOf(const QString& caption) {
        for (int r = 0; r < List()->rowCount(); ++r)
            if (List()->item(r, colServerName)->text() == caption)
                return r;
        return -1;
    }

    // Sorting makes the comparison independent of the order in which rows were added.
    QStringList SortedCaptions() {
        QStringList captions;
        for (int r = 0; r < List()->rowCount(); ++r)
            captions << List()->item(r, colServerName)->text();
        captions.sort();
        return captions;
    }

    // Clicks the centre of the row's column-1 cell on the viewport, so the selection changes
    // through the list's own mouse handling, as an operator's click would.
    void ClickRow(int row) {
        const QRect cell = List()->visualRect(List()->model()->index(row, 1));
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // Replaced in the last test by a simulator started with fewer boxes.
    std::unique_ptr<SimProcess> sim;
    // Temporary folder made by mkdtemp for the upgrade image; removed with everything in it at
    // cleanup.
    std::filesystem::path dir;

private slots:
    void initTestCase() {
        // The simulator's 198.18 addresses only work inside the private network that script
        // provides, so the whole case stops here without it.
        QVERIFY2(qgetenv("QMB_SANDBOX") == "1", "run inside scripts/sandbox.sh");
        sim = std::make_unique<SimProcess>();
        QVERIFY2(sim->Start(Boxes({}, "198.18.1.22")), sim->error().c_str());
        // mkdtemp rewrites the six X characters in place and returns null on failure, so
        // afterwards pattern holds the created folder's path.
        char pattern[] = "/tmp/qmb-window-e2e-XXXXXX";
        QVERIFY(mkdtemp(pattern));
        dir = pattern;
        QVERIFY(OpenWindow());
    }
    void cleanupTestCase() {
        CloseWindow();
        sim.reset();
        std::filesystem::remove_all(dir);
    }

    void searchListsTheBoxesAndSelectsTheTopRow() {
        QVERIFY(!frmMain->tbFirmware->isEnabled());
        QTest::mouseClick(frmMain->toolBar->widgetForAction(frmMain->tbSearch), Qt::LeftButton);
        QCOMPARE(SortedCaptions(), QStringList({"Faraway", "Locked", "Open", "Spare"}));
        const int locked = RowOf("Locked");
        QCOMPARE(List()->item(locked, colIpAddress)->text(), QString("198.18.1.22"));
        QCOMPARE(List()->item(locked, colMacAddress)->text(), QString("00-1A-2B-3C-6E-02"));
        QCOMPARE(List()->item(locked, colPassword)->text(), QString("Y"));
        QCOMPARE(List()->item(RowOf("Open"), colPassword)->text(), QString("N"));
        QCOMPARE(List()->item(RowOf("Faraway"), colIpAddress)->text(), QString("198.18.2.5"));
        QCOMPARE(List()->SelectedRow(), 0);
        QCOMPARE(List()->currentIndex().row(), 0);
        for (QAction* command : {frmMain->mnuUpgrade, frmMain->mnuChangeIP, frmMain->tbFirmware, frmMain->tbIP})
            QVERIFY(command->isEnabled());
    }

    // Both dialogs are answered OK, yet a wrong password yields exactly one error message, and the
    // row keeps its old address and its selection.
    void wrongPasswordChangesNothing() {
        const int locked = RowOf("Locked");
        ClickRow(locked);
        DialogScript script(*frmMain);
        script.Ok(frmPasswd, "not-the-password");
        script.Ok(frmIP, "198.18.1.40");
        AppMessageRecorder messages(appMessages);
        frmMain->mnuChangeIP->trigger();
        QCOMPARE(script.shown, QStringList({"frmPasswd", "frmIP"}));
        QCOMPARE(Texts(messages), QStringList({"Password error!"}));
        QCOMPARE(List()->item(locked, colIpAddress)->text(), QString("198.18.1.22"));
        QCOMPARE(List()->SelectedRow(), locked);
    }

    void ipChangeWithThePasswordUpdatesTheRow() {
        const int locked = RowOf("Locked");
        ClickRow(locked);
        DialogScript script(*frmMain);
        script.Ok(frmPasswd, "box-pass");
        script.Ok(frmIP, "198.18.1.40");
        AppMessageRecorder messages(appMessages);
        QTest::mouseClick(frmMain->toolBar->widgetForAction(frmMain->tbIP), Qt::LeftButton);
        QCOMPARE(Texts(messages), QStringList({"IP address changed successful!"}));
        QCOMPARE(messages.messages[0].kind, MessageKind::Information);
        QCOMPARE(RowOf("Locked"), locked);
        QCOMPARE(List()->item(locked, colIpAddress)->text(), QString("198.18.1.40"));
        QCOMPARE(List()->SelectedRow(), locked);
    }

    void upgradeRunsTheProgressDialogAndTheBoxGetsTheBody() {
        // A linear congruential sequence from seed 11 gives 100000 bytes that are identical on
        // every run but not uniform, so a reordered or truncated transfer would not compare equal.
        std::vector<uint8_t> body(100'000);
        uint32_t seed = 11;
        for (uint8_t& b : body) {
            seed = seed * 1103515245u + 12345u;
            b = static_cast<uint8_t>(seed >> 16);
        }
        const std::string image = (dir / "release.hex").string();
        QVERIFY(qmb::sim::WriteImageFile(image, qmb::sim::MakeImage(qmb::sim::MakeImageHeader("release"), body)));

        ClickRow(RowOf("Open"));
        DialogScript script(*frmMain);
        AppMessageRecorder messages(appMessages);
        bool progressShown = false;
        int bar = -1;
        QString label;
        // Sampled when the success message arrives, proving the progress dialog was visible at 100
        // percent then, and hidden afterwards.
        messages.onMessage = [&](const AppMessage&) {
            progressShown = frmProgress->isVisible();
            bar = frmProgress->progressBar->value();
            label = frmProgress->percentLabel->text();
        };
        frmMain->filedlg.SetNextFileName(QString::fromStdString(image));
        frmMain->mnuUpgrade->trigger();

        QVERIFY(script.shown.isEmpty());  // no password for Open
        QCOMPARE(Texts(messages), QStringList({"Firmware upgrade successful!"}));
        QVERIFY(progressShown);
        QCOMPARE(bar, 100);
        QCOMPARE(label, QString("%100"));
        QVERIFY(!frmProgress->isVisible());
        // The simulator reports the body the box at Open's address received, which must match byte
        // for byte.
        QVERIFY(sim->Received("198.18.1.21") == body);
    }

    // Nothing answers at Faraway's reported address, so connecting there fails and the row that
    // held that address is removed while a row stays selected.
    void connectWithoutAnswerRemovesTheBoxThatHeldTheAddress() {
        QVERIFY(RowOf("Faraway") >= 0);
        DialogScript script(*frmMain);
        script.Ok(frmIP, "198.18.2.5");
        AppMessageRecorder messages(appMessages);
        frmMain->connectAction->trigger();
        QCOMPARE(Texts(messages), QStringList({"Device does not exist or power off!"}));
        QCOMPARE(RowOf("Faraway"), -1);
        QCOMPARE(SortedCaptions(), QStringList({"Locked", "Open", "Spare"}));
        QVERIFY(List()->SelectedRow() >= 0);
    }

    void vanishedBoxIsRemovedAtTheNextSearchAndTheSelectionKeepsItsPlace() {
        // Rows now: the three left, in the order they were found. The box
        // of the top row leaves while the second row is selected.
        ClickRow(1);
        const QString vanishing = List()->item(0, colServerName)->text();
        const QString below = List()->item(2, colServerName)->text();

        sim.reset();
        sim = std::make_unique<SimProcess>();
        QVERIFY2(sim->Start(Boxes({vanishing, "Faraway"}, "198.18.1.40")), sim->error().c_str());
        frmMain->searchAllAction->trigger();

        QCOMPARE(RowOf(vanishing), -1);
        QCOMPARE(List()->rowCount(), 2);
        // Position 1 is kept: it now holds the box that was below.
        QCOMPARE(List()->SelectedRow(), 1);
        QCOMPARE(List()->item(1, colServerName)->text(), below);
    }
};

// QTEST_MAIN supplies main, creating the application and running the private slots in declaration
// order.
QTEST_MAIN(TestMainWindowEndToEnd)
#include "TestMainWindowEndToEnd.moc"
