// SPDX-License-Identifier: MIT
// The window's device operations wait in poll, on a virtual LAN: the same
// requests, resends and deadlines as ever in a poll per 20 ms tick rather
// than one per millisecond, the search's idle step at least once a tick,
// and "Connect to a device" and the IP change painting with a busy cursor
// while they wait.
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <vector>

#include "protocol/channel.h"
#include "tests/support/box_lan.h"
#include "tests/ui/TestMainWindowDriver.h"
#include "tests/ui/WindowFixture.h"
#include "ui/AppMessage.h"
#include "ui/Main.h"
#include "ui/Search.h"
#include "ui/WindowWaits.h"

using namespace qmb::test;

namespace {

// Milliseconds from the first datagram sent to each one sent.
std::vector<uint64_t> SendTimesMs(const VirtualLan& lan) {
    std::vector<uint64_t> times;
    for (const VirtualLan::Datagram& d : lan.sent) times.push_back((d.atUs - lan.sent.front().atUs) / 1000);
    return times;
}

// The search dialog's idle step, wrapped to note when it runs.
VirtualLan* searchLan = nullptr;
IdleCall dialogIdle;
std::vector<uint64_t> idleTimesUs;
void NotedIdle() {
    idleTimesUs.push_back(searchLan->NowUs());
    dialogIdle();
}
int NotingSearch(int seconds, const IdleCall& idle) {
    dialogIdle = idle;
    return SearchAllDevices(DefaultNetwork(), seconds, NotedIdle);
}

uint64_t LongestGapUs(const std::vector<uint64_t>& times) {
    uint64_t longest = 0;
    for (size_t i = 1; i < times.size(); ++i) longest = std::max(longest, times[i] - times[i - 1]);
    return longest;
}

// A spinning pass costs the virtual LAN a millisecond: five seconds would
// take 5000 polls.
constexpr int kFewPolls = 5000 / 10;

// Notes each full pass of event processing, as painting needs one, and
// whether the busy cursor showed then.
class EventPasses {
public:
    explicit EventPasses(const VirtualLan& lan) {
        QObject::connect(&probe_, &QTimer::timeout, [this, &lan] {
            const QCursor* cursor = QApplication::overrideCursor();
            seen_.push_back({lan.NowUs(), cursor && cursor->shape() == Qt::WaitCursor});
        });
        probe_.start(0);
    }

    // The passes from startUs for five seconds, each under the busy cursor,
    // at least one a window tick.
    void CheckBusyAndPaintedFor5s(uint64_t startUs) {
        probe_.stop();
        std::vector<uint64_t> during;
        for (const Seen& s : seen_) {
            if (s.atUs <= startUs || s.atUs >= startUs + 5'000'000) continue;
            QVERIFY(s.busy);
            during.push_back(s.atUs);
        }
        QVERIFY2(during.size() >= 5000 / kWindowTickMs - 1, qPrintable(QString::number(during.size())));
        QVERIFY(LongestGapUs(during) <= kWindowTickMs * 1000u);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

private:
    struct Seen {
        uint64_t atUs;
        bool busy;
    };
    std::vector<Seen> seen_;
    QTimer probe_;
};

}  // namespace

class TestWindowWaits : public WindowFixture {
    Q_OBJECT

private slots:
    void searchResendsAndEndsOnTimeAndIdlesEveryTick() {
        TwoBoxLan lan;
        searchLan = &lan.lan;
        idleTimesUs.clear();
        ops.searchAll = NotingSearch;
        frmMain->searchAllAction->trigger();
        ops.searchAll = nullptr;

        QCOMPARE(frmMain->deviceList->rowCount(), 2);
        QCOMPARE(SendTimesMs(lan.lan), (std::vector<uint64_t>{0, 2000, 4000}));
        QVERIFY(lan.lan.NowUs() >= 5'000'000);
        QVERIFY(lan.lan.NowUs() < 5'001'000);
        QVERIFY2(lan.lan.datagramPolls < kFewPolls, qPrintable(QString::number(lan.lan.datagramPolls)));
        // The 250 ms animation needs the idle step far more often than that.
        QVERIFY(!idleTimesUs.empty());
        QVERIFY2(LongestGapUs(idleTimesUs) <= kWindowTickMs * 1000u,
                 qPrintable(QString::number(LongestGapUs(idleTimesUs))));
        QVERIFY(lan.lan.NowUs() - idleTimesUs.back() <= kWindowTickMs * 1000u);
    }

    void connectWithoutAnswerPaintsWithABusyCursor() {
        TwoBoxLan lan;
        DialogScript script(*frmMain);
        script.Ok(frmIP, "198.18.1.99");
        AppMessageRecorder messages(appMessages);
        EventPasses passes(lan.lan);
        frmMain->connectAction->trigger();

        QCOMPARE(messages.messages.size(), size_t(1));
        QCOMPARE(messages.messages[0].text, QString("Device does not exist or power off!"));
        QCOMPARE(SendTimesMs(lan.lan), (std::vector<uint64_t>{0, 2000, 4000}));
        QCOMPARE(lan.lan.sent.front().address, qmb::net::ParseAddress("198.18.1.99"));
        QVERIFY(lan.lan.datagramPolls < kFewPolls);
        // Events were handled all through the wait, each time under the busy cursor.
        passes.CheckBusyAndPaintedFor5s(lan.lan.sent.front().atUs);
    }

    void ipChangeOfASilentBoxWaitsItsFiveSecondsInPollPaintingWithABusyCursor() {
        TwoBoxLan lan;
        frmMain->searchAllAction->trigger();
        lan.boxes.boxes[0].config().faults.silent = true;
        frmMain->deviceList->SelectRow(0);
        lan.lan.sent.clear();
        lan.lan.datagramPolls = 0;
        DialogScript script(*frmMain);
        script.Ok(frmIP, "198.18.1.50");
        AppMessageRecorder messages(appMessages);
        EventPasses passes(lan.lan);
        frmMain->mnuChangeIP->trigger();
        QCOMPARE(messages.messages.size(), size_t(1));
        QCOMPARE(messages.messages[0].text, QString("Device does not exist or power off!"));
        QCOMPARE(SendTimesMs(lan.lan), (std::vector<uint64_t>{0, 2000, 4000}));  // the login's
        QVERIFY(lan.lan.datagramPolls < kFewPolls);
        passes.CheckBusyAndPaintedFor5s(lan.lan.sent.front().atUs);
    }
};

QTEST_MAIN(TestWindowWaits)
#include "TestWindowWaits.moc"
