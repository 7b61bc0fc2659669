// SPDX-License-Identifier: MIT
// The progress dialog under a transfer's flood of reports, and under the
// image load's calls before them, on virtual time: every distinct value
// reaches the bar and the label at once, and the window's events are
// handled once every 20 ms, no more and no less often.
#include <QAbstractEventDispatcher>
#include <QLabel>
#include <QProgressBar>
#include <QtTest>
#include <functional>
#include <vector>

#include "tests/support/virtual_lan.h"
#include "tests/ui/WindowFixture.h"
#include "ui/AppMessage.h"
#include "ui/Main.h"
#include "ui/Progress.h"
#include "ui/WindowWaits.h"

using namespace qmb::test;

namespace {

// A call every 100 µs for 400 ms, as 16-byte blocks go out or parts of the
// image are read.
constexpr int kCalls = 4000;
constexpr uint64_t kStepUs = 100;

}  // namespace

class TestUiProgressPacing : public WindowFixture {
    Q_OBJECT

private slots:
    void aFloodOfReportsIsShownByValueAndHandledByTick() {
        std::vector<int> shownWrong;  // reports after which the bar or label disagreed
        RunPaced([&](qmb::test::VirtualLan& clock, const ProgressCall& progress, const IdleCall&) {
            for (int i = 0; i < kCalls; ++i) {
                clock.AdvanceUs(kStepUs);
                const int percent = i * 100 / kCalls;  // each value 40 times over, 0 to 99
                progress(percent);
                if (frmProgress->progressBar->value() != percent ||
                    frmProgress->percentLabel->text() != "%" + QString::number(percent))
                    shownWrong.push_back(i);
            }
        });
        QVERIFY(shownWrong.empty());
    }

    // The dialog passes the image load a callback of its own, which shows
    // nothing and handles the events as the reports do.
    void theImageLoadIsHandledByTickAndShowsNothing() {
        bool shownChanged = false;
        RunPaced([&](qmb::test::VirtualLan& clock, const ProgressCall&, const IdleCall& loadIdle) {
            QVERIFY(loadIdle);
            const int bar = frmProgress->progressBar->value();
            const QString label = frmProgress->percentLabel->text();
            for (int i = 0; i < kCalls; ++i) {
                clock.AdvanceUs(kStepUs);
                loadIdle();
                shownChanged = shownChanged || frmProgress->progressBar->value() != bar ||
                               frmProgress->percentLabel->text() != label;
            }
        });
        QVERIFY(!shownChanged);
    }

private:
    // Runs the dialog over 400 ms of calls made by body, the millisecond
    // clock wrapping midway, and checks that a full pass of event
    // processing came every 20 ms.
    void RunPaced(const std::function<void(qmb::test::VirtualLan&, const ProgressCall&, const IdleCall&)>& body) {
        qmb::test::VirtualLan clock(0xFFFFFFFFu - 200);
        qmb::net::ScopedPlatform platform(clock, clock);
        bool upgrading = false;
        // Full passes of event processing: every pass wakes the event
        // dispatcher, while delivering posted events does not (on Windows a
        // zero-interval timer is a posted event, so it cannot tell them apart).
        std::vector<uint64_t> passesUs;
        const QMetaObject::Connection probe =
            QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&] {
                if (upgrading) passesUs.push_back(clock.NowUs());
            });
        ops.upgrade = [&](const char*, const char*, const char*, const ProgressCall& progress,
                          const IdleCall& loadIdle) {
            upgrading = true;
            body(clock, progress, loadIdle);
            upgrading = false;
            return -5;
        };
        AppMessageRecorder messages(appMessages);
        frmProgress->Run({"198.18.1.10", "/tmp/image.hex", ""});
        QObject::disconnect(probe);

        // 400 ms of calls: a pass every 20 ms, never two within one tick.
        QVERIFY2(passesUs.size() >= 19 && passesUs.size() <= 21, qPrintable(QString::number(passesUs.size())));
        for (size_t i = 1; i < passesUs.size(); ++i) {
            QVERIFY(passesUs[i] - passesUs[i - 1] >= kWindowTickMs * 1000u);
            QVERIFY(passesUs[i] - passesUs[i - 1] <= kWindowTickMs * 1000u + kStepUs);
        }
    }
};

QTEST_MAIN(TestUiProgressPacing)
#include "TestUiProgressPacing.moc"
