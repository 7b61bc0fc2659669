// SPDX-License-Identifier: MIT
// The many-box upgrade end to end: a real window on a private display, real
// sockets against the box simulator inside the private network. The test
// lists the boxes with a search, chooses "Upgrade many devices..." and
// operates the dialog from the keyboard; messages are recorded instead of
// shown.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "protocol/device_api.h"
#include "sim/image_maker.h"
#include "tests/support/sim_process.h"
#include "tests/ui/WindowFixture.h"
#include "ui/AppMessage.h"
#include "ui/DeviceList.h"
#include "ui/DeviceListView.h"
#include "ui/Main.h"
#include "ui/ManyUpgrade.h"
#include "ui/ModalResult.h"

using qmb::test::SimProcess;

using namespace qmb::test;

namespace {

std::vector<uint8_t> Body(size_t length, uint32_t seed) {
    std::vector<uint8_t> body(length);
    for (uint8_t& b : body) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return body;
}

std::string Box(const std::string& name, int host, const std::string& extra) {
    char mac[18];
    std::snprintf(mac, sizeof mac, "00-1A-2B-3C-7E-%02X", host);
    return "[box]\nname = " + name + "\nmac = " + mac + "\nip = 198.18.1." + std::to_string(host) + "\n" + extra +
           "\n";
}

int searches = 0;
int CountedSearch(int seconds, const IdleCall& idle) {
    ++searches;
    return SearchAllDevices(DefaultNetwork(), seconds, idle);
}

QTreeWidgetItem* Named(TfrmManyUpgrade& d, const QString& name) {
    const QList<QTreeWidgetItem*> found = d.deviceList->findItems(name, Qt::MatchExactly, TfrmManyUpgrade::kNameColumn);
    return found.isEmpty() ? nullptr : found.first();
}

// Each row's name and what its progress cell says.
std::map<QString, QString> Results(TfrmManyUpgrade& d) {
    std::map<QString, QString> results;
    for (int r = 0; r < d.deviceList->topLevelItemCount(); ++r) {
        const QTreeWidgetItem* item = d.deviceList->topLevelItem(r);
        results[item->text(TfrmManyUpgrade::kNameColumn)] = item->text(TfrmManyUpgrade::kProgressColumn);
    }
    return results;
}

// Cancel; the rows and the summary once the run has stopped; then Close,
// which after a stop is offered once the results have stood a while.
void CancelThenClose(TfrmManyUpgrade& d, std::map<QString, QString>& results, QString& summary) {
    QTest::mouseClick(d.closeButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(d.closeButton->text(), QString("&Close"), 5000);
    results = Results(d);
    summary = d.summaryLabel->text();
    QTRY_VERIFY(d.closeButton->isEnabled());
    QTest::mouseClick(d.closeButton, Qt::LeftButton);
}

void Alt(QWidget* focused, Qt::Key key) { QTest::keyClick(focused, key, Qt::AltModifier); }

constexpr char kSuccess[] = "Firmware upgrade successful!";

}  // namespace

class TestManyUpgradeEndToEnd : public WindowFixture {
    Q_OBJECT

    // Chooses "Upgrade many devices..." in the Tools menu and runs operate on
    // the dialog once it is shown. Returns the dialog's modal result; a dialog
    // that operate left open (a check failed) is ended.
    int UpgradeMany(const std::function<void(TfrmManyUpgrade&)>& operate) {
        int result = -1;
        QTimer::singleShot(0, frmMain, [&] {
            TfrmManyUpgrade* dialog = OpenDialog();
            if (!dialog) return;
            dialog->activateWindow();
            if (!QTest::qWaitForWindowActive(dialog)) qWarning("the dialog did not become active");
            operate(*dialog);
            if (dialog->isVisible()) dialog->done(-1);
            result = dialog->result();
        });
        frmMain->mnuUpgradeMany->trigger();
        return result;
    }

    std::unique_ptr<SimProcess> sim;
    std::filesystem::path dir;

    std::string Image(const char* name, const std::vector<uint8_t>& body) {
        const std::string path = (dir / name).string();
        if (!qmb::sim::WriteImageFile(path, qmb::sim::MakeImage(qmb::sim::MakeImageHeader(name), body))) return {};
        return path;
    }

    // A fresh simulator with config's boxes, listed by a search from the
    // main window; later searches are counted.
    bool ListBoxes(const std::string& config, int count) {
        sim = std::make_unique<SimProcess>();
        if (!sim->Start(config)) {
            qWarning("simulator: %s", sim->error().c_str());
            return false;
        }
        ops.searchAll = [](int, const IdleCall& idle) { return SearchAllDevices(DefaultNetwork(), 2, idle); };
        frmMain->searchAllAction->trigger();
        ops.searchAll = CountedSearch;
        searches = 0;
        return frmMain->deviceList->rowCount() == count && frmMain->mnuUpgradeMany->isEnabled();
    }

private slots:
    void initTestCase() {
        QVERIFY2(qgetenv("QMB_SANDBOX") == "1", "run inside scripts/sandbox.sh");
        char pattern[] = "/tmp/qmb-many-e2e-XXXXXX";
        QVERIFY(mkdtemp(pattern));
        dir = pattern;
        QVERIFY(OpenWindow());
    }
    void cleanupTestCase() {
        ops.searchAll = nullptr;
        CloseWindow();
        sim.reset();
        std::filesystem::remove_all(dir);
    }

    // One password typed for every box that has one, one firmware version
    // skipped: each box that can take the body gets it bit for bit, and each
    // row shows its own result. A second run without a password skips the
    // box that has one.
    void sixBoxesEachWithItsOwnResult() {
        QVERIFY(ListBoxes(Box("Refusing", 41, "refuse-connection = yes") + Box("Locked", 42, "password = fleet-pass") +
                              Box("Guarded", 43, "password = guard-pass") + Box("Slow", 44, "slow-reader = yes") +
                              Box("Current", 45, "firmware = 2.2") + Box("Plain", 46, ""),
                          6));
        const std::vector<DeviceRowTexts> listed = frmMain->deviceList->Rows();
        // The slow box takes about 50 KB a second: 2 s for this body.
        const std::vector<uint8_t> body = Body(100'000, 7);
        const std::string image = Image("fleet.hex", body);
        AppMessageRecorder messages(appMessages);
        std::map<QString, QString> results;
        QString summary;
        bool slowShowedABar = false;

        const int result = UpgradeMany([&](TfrmManyUpgrade& d) {
            QTest::keyClicks(d.imagePathEdit, QString::fromStdString(image));
            Alt(d.imagePathEdit, Qt::Key_P);
            QTest::keyClicks(d.passwordEdit, "fleet-pass");
            Alt(d.passwordEdit, Qt::Key_F);
            QTest::keyClicks(d.skipFirmwareEdit, "2.2");
            Alt(d.skipFirmwareEdit, Qt::Key_D);
            QTest::keyClick(d.deviceList, Qt::Key_A, Qt::ControlModifier);
            Alt(d.deviceList, Qt::Key_S);
            QTRY_VERIFY_WITH_TIMEOUT(Named(d, "Slow")->data(TfrmManyUpgrade::kProgressColumn, TfrmManyUpgrade::kPercentRole).toInt() > 0, 10000);
            slowShowedABar = true;
            QTRY_COMPARE_WITH_TIMEOUT(d.closeButton->text(), QString("&Close"), 30000);
            results = Results(d);
            summary = d.summaryLabel->text();
            QTest::mouseClick(d.closeButton, Qt::LeftButton);
        });

        QCOMPARE(result, mrOk);
        QVERIFY(messages.messages.empty());
        QVERIFY(slowShowedABar);
        const std::map<QString, QString> expected = {
            {"Refusing", "Connect device error!"},
            {"Locked", kSuccess},
            {"Guarded", "File tramsmit error or password error!"},
            {"Slow", kSuccess},
            {"Current", "up to date: firmware 2.2"},
            {"Plain", kSuccess},
        };
        QCOMPARE(results, expected);
        QCOMPARE(summary, QString("3 done, 2 failed, 0 skipped"));
        for (int host : {42, 44, 46})
            QVERIFY2(sim->Received("198.18.1." + std::to_string(host)) == body, std::to_string(host).c_str());
        for (int host : {41, 43, 45})
            QVERIFY2(sim->Received("198.18.1." + std::to_string(host)).empty(), std::to_string(host).c_str());
        // The main window searched nothing and kept its list.
        QCOMPARE(searches, 0);
        QVERIFY(frmMain->deviceList->Rows() == listed);

        // Again, Locked and Plain checked with Space, no password typed.
        const std::vector<uint8_t> second = Body(3000, 8);
        const std::string secondImage = Image("second.hex", second);
        const int again = UpgradeMany([&](TfrmManyUpgrade& d) {
            QTest::keyClicks(d.imagePathEdit, QString::fromStdString(secondImage));
            Alt(d.imagePathEdit, Qt::Key_D);
            for (const char* name : {"Locked", "Plain"}) {
                d.deviceList->setCurrentItem(Named(d, name));
                QTest::keyClick(d.deviceList, Qt::Key_Space);
            }
            Alt(d.deviceList, Qt::Key_S);
            QTRY_COMPARE_WITH_TIMEOUT(d.closeButton->text(), QString("&Close"), 30000);
            results = Results(d);
            summary = d.summaryLabel->text();
            QTest::keyClick(d.closeButton, Qt::Key_Escape);
        });
        QCOMPARE(again, mrOk);
        QCOMPARE(results.at("Locked"), QString("the box has a password and none was given"));
        QCOMPARE(results.at("Plain"), QString(kSuccess));
        QCOMPARE(results.at("Slow"), QString());
        QCOMPARE(summary, QString("1 done, 0 failed, 1 skipped"));
        QVERIFY(sim->Received("198.18.1.46") == second);
        QVERIFY(sim->Received("198.18.1.42") == body);
    }

    // Ten slow boxes, eight at a time: Cancel mid-run resets the eight
    // running transfers, so each box discards its part of the body, and the
    // other two are never started.
    void cancelResetsTheRunningTransfers() {
        std::string config;
        for (int host = 60; host < 70; ++host)
            config += Box("Queue " + std::to_string(host), host, "slow-reader = yes");
        QVERIFY(ListBoxes(config, 10));
        // About 10 s for each slow box.
        const std::string image = Image("long.hex", Body(512u << 10, 9));
        AppMessageRecorder messages(appMessages);
        std::map<QString, QString> results;
        QString summary;

        const int result = UpgradeMany([&](TfrmManyUpgrade& d) {
            QTest::keyClicks(d.imagePathEdit, QString::fromStdString(image));
            Alt(d.imagePathEdit, Qt::Key_D);
            QTest::keyClick(d.deviceList, Qt::Key_A, Qt::ControlModifier);
            Alt(d.deviceList, Qt::Key_S);
            auto somewhereInTheBody = [&] {
                for (int r = 0; r < d.deviceList->topLevelItemCount(); ++r)
                    if (d.deviceList->topLevelItem(r)->data(TfrmManyUpgrade::kProgressColumn, TfrmManyUpgrade::kPercentRole).toInt() >= 3)
                        return true;
                return false;
            };
            QTRY_VERIFY_WITH_TIMEOUT(somewhereInTheBody(), 15000);
            CancelThenClose(d, results, summary);
        });

        QCOMPARE(result, mrOk);
        QVERIFY(messages.messages.empty());
        QStringList interrupted, notStarted;
        for (const auto& [name, text] : results) {
            const QString ip = "198.18.1." + name.section(' ', 1);
            if (text == "interrupted: the transfer was reset") interrupted << ip;
            else if (text == "not started") notStarted << ip;
            else QFAIL(qPrintable(name + ": " + text));
        }
        QCOMPARE(interrupted.size(), 8);
        QCOMPARE(notStarted.size(), 2);
        QCOMPARE(summary, QString("0 done, 8 failed, 2 skipped"));
        // Each running transfer was reset: its box says so once it has read
        // what it had buffered.
        for (const QString& ip : interrupted) {
            const std::string line = ip.toStdString() + ": connection ended by Connection reset by peer";
            QTRY_VERIFY2_WITH_TIMEOUT(sim->Log().find(line) != std::string::npos, sim->Log().c_str(), 15000);
        }
        for (const QString& ip : interrupted + notStarted)
            QVERIFY(sim->Received(ip.toStdString()).empty());
        for (const QString& ip : notStarted)
            QVERIFY(sim->Log().find(ip.toStdString() + ":") == std::string::npos);
        QCOMPARE(searches, 0);
    }

    // With a version expected, each box that took its body waits in its row
    // for its box to come back from the restart; the boxes share one wait,
    // which Cancel ends: the box that came back with the version is
    // confirmed, the others were still waited for.
    void cancelEndsTheConfirmationWait() {
        QVERIFY(ListBoxes(Box("Takes", 81, "firmware = 2.1\nfirmware-after-upgrade = 2.2\nrestart-ms = 300") +
                              Box("Rejects", 82, "firmware = 2.1\nrestart-ms = 300") +
                              Box("Gone", 83, "firmware = 2.1\nnever-returns = yes"),
                          3));
        const std::vector<uint8_t> body = Body(20'000, 10);
        const std::string image = Image("confirmed.hex", body);
        AppMessageRecorder messages(appMessages);
        std::map<QString, QString> waiting, results;
        QString summary;

        const int result = UpgradeMany([&](TfrmManyUpgrade& d) {
            QTest::keyClicks(d.imagePathEdit, QString::fromStdString(image));
            Alt(d.imagePathEdit, Qt::Key_V);
            QTest::keyClicks(d.expectedVersionEdit, "2.2");
            Alt(d.expectedVersionEdit, Qt::Key_D);
            QTest::keyClick(d.deviceList, Qt::Key_A, Qt::ControlModifier);
            Alt(d.deviceList, Qt::Key_S);
            const std::map<QString, QString> allConfirming = {
                {"Takes", "confirming..."}, {"Rejects", "confirming..."}, {"Gone", "confirming..."}};
            QTRY_COMPARE_WITH_TIMEOUT(Results(d), allConfirming, 15000);
            waiting = Results(d);
            // Long enough for Takes to be back and heard: its restart and
            // two of the wait's searches.
            QTest::qWait(300 + 2000 * 2 + 500);
            CancelThenClose(d, results, summary);
        });

        QCOMPARE(result, mrOk);
        QVERIFY(messages.messages.empty());
        const std::map<QString, QString> expected = {
            {"Takes", "confirmed 2.2"},
            {"Rejects", "interrupted: not confirmed"},
            {"Gone", "interrupted: not confirmed"},
        };
        QCOMPARE(results, expected);
        QCOMPARE(summary, QString("1 done, 2 failed, 0 skipped, 1 confirmed"));
        for (int host : {81, 82, 83})
            QVERIFY2(sim->Received("198.18.1." + std::to_string(host)) == body, std::to_string(host).c_str());
        QCOMPARE(searches, 0);  // the wait's searches are the run's own, not the main window's
    }
};

QTEST_MAIN(TestManyUpgradeEndToEnd)
#include "TestManyUpgradeEndToEnd.moc"
