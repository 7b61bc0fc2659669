// SPDX-License-Identifier: MIT
// The upgrade progress dialog: what it shows when armed, how reports reach
// the bar and the label, every outcome with its message, close requests
// during an upgrade, and the request reaching the upgrade whole.
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <string>

#include "tests/ui/WindowFixture.h"
#include "ui/AppMessage.h"
#include "ui/Main.h"
#include "ui/Progress.h"

using namespace qmb::test;

namespace {

// What the fake upgrade saw when it was called.
struct UpgradeCall {
    // Copied into std::string so the checks after Run compare the contents the upgrade received,
    // not the char pointers it was passed.
    std::string ipText, path, password;
    // A snapshot of what the dialog showed at the moment the upgrade began, taken before the body
    // makes any report.
    QString labelAtStart;
    int barAtStart = -1;
    bool visibleAtStart = false;
};

// Shared by every test and cleared in init, so each test sees only its own calls.
std::vector<UpgradeCall> calls;
// The body of the fake upgrade; returns its result code.
std::function<int(const ProgressCall&)> upgradeBody;

// Records the request and the dialog's state, then runs upgradeBody with the dialog's progress
// callback; with no body set it returns 1, the success code. The IdleCall goes unused.
int FakeUpgrade(TfrmProgress* frmProgress, const char* ipText, const char* path, const char* password, const ProgressCall& progress,
                const IdleCall&) {
    calls.push_back({ipText, path, password, frmProgress->percentLabel->text(),
                     frmProgress->progressBar->value(), frmProgress->isVisible()});
    return upgradeBody ? upgradeBody(progress) : 1;
}

// What the operator sees when a message comes up.
struct Seen {
    AppMessage message;
    int bar;
    QString label;
    bool dialogVisible;
};

// Runs one showing of the dialog with a recorder whose callback snapshots the dialog for each
// message; returns Run's own result.
int RunUpgrade(TfrmProgress* frmProgress, AppMessages& appMessages, const UpgradeRequest& request,
               std::vector<Seen>* seen) {
    AppMessageRecorder recorder(appMessages);
    // Taken inside the callback, so each entry holds the bar, label and visibility at the moment
    // the message was posted, not after Run returns.
    recorder.onMessage = [frmProgress, seen](const AppMessage& m) {
        seen->push_back({m, frmProgress->progressBar->value(), frmProgress->percentLabel->text(),
                         frmProgress->isVisible()});
    };
    return frmProgress->Run(request);
}

// In the order ip, path, password, matching the fields FakeUpgrade records.
const UpgradeRequest kRequest{"198.18.1.10", "/tmp/image.hex", "pw"};

}  // namespace

class TestUiProgress : public WindowFixture {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(OpenWindow());
        // A generic lambda forwards the upgrade's five arguments to FakeUpgrade with frmProgress
        // put first.
        ops.upgrade = [this](auto&&... call) { return FakeUpgrade(frmProgress, call...); };
    }
    void init() {
        // The fake's globals outlive each test, so they are reset before every one.
        calls.clear();
        upgradeBody = nullptr;
    }

    // Codes 1 and -2 to -5 each post one message, 1 as Information and the rest as Warning; any
    // other code, including 0, -1, 2 and -6, posts none.
    void outcomes_data() {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");  // empty: none
        QTest::addColumn<bool>("information");
        QTest::newRow("1") << 1 << "Firmware upgrade successful!" << true;
        QTest::newRow("-2") << -2 << "File does not exist!" << false;
        QTest::newRow("-3") << -3 << "Unknown File format!" << false;
        QTest::newRow("-4") << -4 << "Connect device error!" << false;
        QTest::newRow("-5") << -5 << "File tramsmit error or password error!" << false;
        QTest::newRow("0") << 0 << QString() << false;
        QTest::newRow("-1") << -1 << QString() << false;
        QTest::newRow("2") << 2 << QString() << false;
        QTest::newRow("-6") << -6 << QString() << false;
    }
    void outcomes() {
        QFETCH(int, result);
        QFETCH(QString, message);
        QFETCH(bool, information);
        upgradeBody = [result](const ProgressCall& progress) {
            progress(37);
            return result;
        };
        std::vector<Seen> seen;
        QElapsedTimer sinceStart;
        sinceStart.start();
        // Run returns 1 whatever code the upgrade gave, and the dialog is hidden afterwards.
        QCOMPARE(RunUpgrade(frmProgress, appMessages, kRequest, &seen), 1);
        QVERIFY(!frmProgress->isVisible());
        QCOMPARE(calls.size(), size_t(1));
        if (message.isEmpty()) {
            QVERIFY(seen.empty());
            return;
        }
        QCOMPARE(seen.size(), size_t(1));
        QCOMPARE(seen[0].message.text, message);
        QCOMPARE(seen[0].message.kind, information ? MessageKind::Information : MessageKind::Warning);
        // The message stands over the dialog, which hides only afterwards.
        QVERIFY(seen[0].dialogVisible);
        if (result == 1) {
            QCOMPARE(seen[0].bar, 100);
            // Success raises the bar to 100 and the label to %100 although only 37 was reported;
            // the label puts the sign first after a report, while the armed dialog shows 0%.
            QCOMPARE(seen[0].label, QString("%100"));
            QVERIFY(sinceStart.elapsed() >= 200);  // the pause before the message
        } else {
            // A failure leaves the last report, 37, on show under the warning.
            QCOMPARE(seen[0].bar, 37);
            QCOMPARE(seen[0].label, QString("%37"));
        }
    }

    void reportsReachTheBarAndTheLabel() {
        struct Step {
            int bar;
            QString label;
            int labelWidth;
            bool eventHandled;
        };
        std::vector<Step> steps;
        upgradeBody = [&](const ProgressCall& progress) {
            // Repeated zeros are included: each report, even of the same value, must leave the bar
            // and label on that value.
            for (int percent : {0, 0, 5, 50, 99, 100}) {
                // Something for the callback to handle: the window stays alive.
                bool handled = false;
                // A zero-delay timer queued just before each report must have fired by the time
                // progress returns, showing that a report handles the window's pending events.
                QTimer::singleShot(0, frmProgress, [&handled] { handled = true; });
                progress(percent);
                steps.push_back({frmProgress->progressBar->value(), frmProgress->percentLabel->text(),
                                 frmProgress->percentLabel->width(), handled});
            }
            return 1;
        };
        std::vector<Seen> seen;
        RunUpgrade(frmProgress, appMessages, kRequest, &seen);
        const int percents[] = {0, 0, 5, 50, 99, 100};
        QCOMPARE(steps.size(), std::size(percents));
        for (size_t i = 0; i < steps.size(); ++i) {
            QCOMPARE(steps[i].bar, percents[i]);
            QCOMPARE(steps[i].label, "%" + QString::number(percents[i]));
            QVERIFY(steps[i].eventHandled);
        }
        // The label sizes itself to its text, growing to the right.
        QVERIFY(steps[5].labelWidth > steps[0].labelWidth);
        // The label's left edge stays at 136 while its width grows with the text.
        QCOMPARE(frmProgress->percentLabel->x(), 136);
        // Success after a report of 100 still ends on "%100".
        QCOMPARE(seen.at(0).label, QString("%100"));
    }

    void eachShowingStartsFromZeroAndRunsOneUpgrade() {
        upgradeBody = [](const ProgressCall& progress) {
            progress(64);
            // Ticks of the dialog's timer would arrive here if it still ran.
            QTest::qWait(50);
            progress(65);
            return -5;
        };
        std::vector<Seen> seen;
        RunUpgrade(frmProgress, appMessages, kRequest, &seen);
        // The first showing fails with -5 after reporting 65; the second runs without a body and
        // so returns 1.
        upgradeBody = nullptr;
        RunUpgrade(frmProgress, appMessages, kRequest, &seen);
        QCOMPARE(calls.size(), size_t(2));
        for (const UpgradeCall& call : calls) {
            // Both showings, the second after a failure at 65, start visible with bar 0 and label
            // 0%.
            QVERIFY(call.visibleAtStart);
            QCOMPARE(call.labelAtStart, QString("0%"));
            QCOMPARE(call.barAtStart, 0);
        }
    }

    void closeRequestsAreIgnoredDuringTheUpgrade() {
        bool closed = true;
        bool visibleAfterwards = false;
        upgradeBody = [&](const ProgressCall& progress) {
            progress(10);
            // close() returning false shows the request was refused; Escape and Alt+F4 must not
            // hide the dialog either.
            closed = frmProgress->close();
            QTest::keyClick(frmProgress, Qt::Key_Escape);
            QTest::keyClick(frmProgress, Qt::Key_F4, Qt::AltModifier);
            progress(20);
            visibleAfterwards = frmProgress->isVisible();
            return -4;
        };
        std::vector<Seen> seen;
        QCOMPARE(RunUpgrade(frmProgress, appMessages, kRequest, &seen), 1);
        QVERIFY(!closed);
        QVERIFY(visibleAfterwards);
        QCOMPARE(seen.size(), size_t(1));
        QCOMPARE(seen[0].message.text, QString("Connect device error!"));
        // The warning comes up over the last report, %20, and only then does the dialog hide.
        QCOMPARE(seen[0].label, QString("%20"));
        QVERIFY(!frmProgress->isVisible());
    }

    void theRequestReachesTheUpgradeWhole_data() {
        QTest::addColumn<QString>("ipText");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("password");
        QTest::newRow("no password") << "198.18.1.10" << "/tmp/a.hex" << QString();
        // A slash plus 62 characters gives the 63 of the row name.
        QTest::newRow("63-character path") << "198.18.1.11" << "/" + QString(62, 'p') << "pw";
        // A path of several hundred characters and a 32-character password check that each string
        // reaches the upgrade in full.
        QTest::newRow("300-character path")
            << "198.18.1.12" << "/tmp/" + QString(280, 'x') + "/image.hex" << QString(32, 'z');
    }
    void theRequestReachesTheUpgradeWhole() {
        QFETCH(QString, ipText);
        QFETCH(QString, path);
        QFETCH(QString, password);
        std::vector<Seen> seen;
        // Converted with toStdString, which encodes as UTF-8, and compared back with
        // fromStdString.
        RunUpgrade(frmProgress, appMessages, {ipText.toStdString(), path.toStdString(), password.toStdString()}, &seen);
        QCOMPARE(calls.size(), size_t(1));
        QCOMPARE(QString::fromStdString(calls[0].ipText), ipText);
        QCOMPARE(QString::fromStdString(calls[0].path), path);
        QCOMPARE(QString::fromStdString(calls[0].password), password);
    }
};

QTEST_MAIN(TestUiProgress)
#include "TestUiProgress.moc"
