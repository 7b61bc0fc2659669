// SPDX-License-Identifier: MIT
// The progress dialog under a transfer's flood of reports, on virtual time:
// every distinct value reaches the bar and the label at once, and the
// window's events are handled once every 20 ms, no more and no less often.
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <vector>

#include "tests/support/virtual_lan.h"
#include "ui/AppMessage.h"
#include "ui/Entries.h"
#include "ui/Main.h"
#include "ui/Progress.h"
#include "ui/Startup.h"
#include "ui/WindowWaits.h"

namespace {

std::function<int(ProgressProc)> upgradeBody;

int FakeUpgrade(const char*, const char*, const char*, ProgressProc progress) { return upgradeBody(progress); }

}  // namespace

class TestUiProgressPacing : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        CreateForms();
        frmMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(frmMain));
        UpgradeEntry = FakeUpgrade;
    }
    void cleanupTestCase() {
        UpgradeEntry = UpgradeFirmware;
        DestroyForms();
    }

    void aFloodOfReportsIsShownByValueAndHandledByTick() {
        qmb::test::VirtualLan clock(0xFFFFFFFFu - 200);  // the millisecond clock wraps mid-flood
        qmb::net::ScopedPlatform platform(clock, clock);
        // A report every 100 µs for 400 ms, as 16-byte blocks go out: each
        // value 40 times over, 0 to 99.
        constexpr int kReports = 4000;
        constexpr uint64_t kStepUs = 100;
        std::vector<int> shownWrong;  // reports after which the bar or label disagreed
        bool upgrading = false;
        std::vector<uint64_t> passesUs;  // full passes of event processing
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (upgrading) passesUs.push_back(clock.NowUs());
        });
        probe.start(0);
        upgradeBody = [&](ProgressProc progress) {
            upgrading = true;
            for (int i = 0; i < kReports; ++i) {
                clock.AdvanceUs(kStepUs);
                const int percent = i * 100 / kReports;
                progress(percent);
                if (frmProgress->progressBar->value() != percent ||
                    frmProgress->percentLabel->text() != "%" + QString::number(percent))
                    shownWrong.push_back(i);
            }
            upgrading = false;
            return -5;
        };
        AppMessageRecorder messages;
        frmProgress->Run({"198.18.1.10", "/tmp/image.hex", ""});
        probe.stop();

        QVERIFY(shownWrong.empty());
        // 400 ms of reports: a pass every 20 ms, never two within one tick.
        QVERIFY2(passesUs.size() >= 19 && passesUs.size() <= 21, qPrintable(QString::number(passesUs.size())));
        for (size_t i = 1; i < passesUs.size(); ++i) {
            QVERIFY(passesUs[i] - passesUs[i - 1] >= kWindowTickMs * 1000u);
            QVERIFY(passesUs[i] - passesUs[i - 1] <= kWindowTickMs * 1000u + kStepUs);
        }
    }
};

QTEST_MAIN(TestUiProgressPacing)
#include "TestUiProgressPacing.moc"
