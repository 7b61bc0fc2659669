// SPDX-License-Identifier: MIT
// The search dialog: its animation runs while the search holds the thread,
// in the order one, three, two dots, and goes on across searches; it always
// ends with 1 and cannot be cut short.
#include <QElapsedTimer>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <vector>

#include "protocol/device_table.h"
#include "tests/ui/WindowFixture.h"
#include "ui/BevelPanel.h"
#include "ui/Main.h"
#include "ui/Search.h"

using namespace qmb::test;

namespace {

// The picture in front: the last of the three among the panel's children.
QLabel* Front(TfrmSearch* frmSearch) {
    const QObjectList& children = frmSearch->Panel1->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (auto* label = qobject_cast<QLabel*>(*it))
            return label;
    return nullptr;
}

QLabel* Expected(TfrmSearch* frmSearch, int32_t counterBeforeTick) {
    QLabel* const cycle[3] = {frmSearch->Image1, frmSearch->Image2, frmSearch->Image3};
    return cycle[counterBeforeTick % 3];
}

struct Tick {
    int32_t counterAfter;
    QLabel* front;
};

// What one call of the fake search saw.
struct SearchRun {
    int seconds = 0;
    int32_t startedFlag = 0;
    QLabel* frontAtStart = nullptr;
    int32_t counterAtStart = 0;
    bool timerActive = false;
    int timerInterval = 0;
    bool visibleAfterCloseRequests = false;
    std::vector<Tick> ticks;
};
std::vector<SearchRun> runs;

// Holds the thread for about a second of real time, calling the idle
// procedure the way the real search does, and notes every animation tick.
int FakeSearch(TfrmSearch* frmSearch, int seconds, const IdleCall& idle) {
    SearchRun run;
    run.seconds = seconds;
    run.startedFlag = frmSearch->searchStarted;
    run.frontAtStart = Front(frmSearch);
    run.counterAtStart = frmSearch->frameCounter;
    run.timerActive = frmSearch->Timer1->isActive();
    run.timerInterval = frmSearch->Timer1->interval();
    int32_t last = frmSearch->frameCounter;
    bool closeRequested = false;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1100) {
        idle();
        if (frmSearch->frameCounter != last) {
            run.ticks.push_back({frmSearch->frameCounter, Front(frmSearch)});
            last = frmSearch->frameCounter;
        }
        if (!closeRequested && clock.elapsed() > 300) {
            closeRequested = true;
            QTest::keyClick(frmSearch, Qt::Key_Escape);
            frmSearch->close();
            idle();
            run.visibleAfterCloseRequests = frmSearch->isVisible();
        }
        QThread::msleep(5);
    }
    runs.push_back(run);
    return 1;
}

}  // namespace

class TestUiSearch : public WindowFixture {
    Q_OBJECT

private slots:
    void borderlessWithThreeStackedPictures() {
        QVERIFY(frmSearch->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(frmSearch->size(), QSize(437, 85));
        QCOMPARE(frmSearch->Panel1->geometry(), QRect(0, 0, 437, 85));
        const struct {
            QLabel* picture;
            const char* resource;
        } pictures[] = {{frmSearch->Image1, ":/pictures/search1.png"},
                        {frmSearch->Image2, ":/pictures/search3.png"},
                        {frmSearch->Image3, ":/pictures/search2.png"}};
        for (const auto& p : pictures) {
            QCOMPARE(p.picture->geometry(), QRect(6, 6, 425, 73));
            const QImage shown = p.picture->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
            QCOMPARE(shown, QImage(p.resource).convertToFormat(QImage::Format_RGB32));
        }
        QVERIFY(frmSearch->Image1->pixmap().toImage() != frmSearch->Image2->pixmap().toImage());
        QVERIFY(frmSearch->Image2->pixmap().toImage() != frmSearch->Image3->pixmap().toImage());
        QVERIFY(!frmSearch->Timer1->isActive());
    }

    void animationRunsDuringTheSearchAndGoesOnAcrossSearches() {
        ops.searchAll = [this](int seconds, const IdleCall& idle) { return FakeSearch(frmSearch, seconds, idle); };
        runs.clear();
        for (int showing = 0; showing < 2; ++showing) {
            // Leave another picture in front, as a finished search may.
            frmSearch->Image2->raise();
            QCOMPARE(frmSearch->exec(), 1);
            QVERIFY(!frmSearch->isVisible());
            QVERIFY(!frmSearch->Timer1->isActive());
        }
        ops.searchAll = nullptr;

        QCOMPARE(runs.size(), size_t(2));  // ticks during a search never start another
        for (const SearchRun& run : runs) {
            QCOMPARE(run.seconds, 5);
            QCOMPARE(run.startedFlag, 1);
            QCOMPARE(run.frontAtStart, frmSearch->Image1);
            QVERIFY(run.timerActive);
            QCOMPARE(run.timerInterval, 250);
            QVERIFY(run.visibleAfterCloseRequests);
            // About four ticks of 250 ms in 1.1 s; at least three must arrive.
            QVERIFY2(run.ticks.size() >= 3, qPrintable(QString::number(run.ticks.size())));
            QVERIFY(run.ticks.size() <= 5);
            int32_t before = run.counterAtStart;
            for (const Tick& tick : run.ticks) {
                QCOMPARE(tick.counterAfter, before + 1);
                QCOMPARE(tick.front, Expected(frmSearch, before));
                before = tick.counterAfter;
            }
        }
        // The second search goes on from where the first stopped.
        QCOMPARE(runs[1].counterAtStart, runs[0].ticks.back().counterAfter);
    }

    void dotsCycleOneThreeTwo() {
        ops.searchAll = [this](int seconds, const IdleCall& idle) { return FakeSearch(frmSearch, seconds, idle); };
        runs.clear();
        frmSearch->frameCounter = 0;
        frmSearch->exec();
        ops.searchAll = nullptr;
        QCOMPARE(runs.size(), size_t(1));
        const std::vector<Tick>& ticks = runs[0].ticks;
        QVERIFY(ticks.size() >= 3);
        QCOMPARE(ticks[0].front, frmSearch->Image1);  // one dot
        QCOMPARE(ticks[1].front, frmSearch->Image2);  // three dots
        QCOMPARE(ticks[2].front, frmSearch->Image3);  // two dots
    }

    void realSearchOnAVirtualLanFillsTheTable() {
        TwoBoxLan net;

        QCOMPARE(frmSearch->exec(), 1);
        QCOMPARE(GetDeviceCount(), 2);
        // The search ran its five seconds on the virtual clock.
        QVERIFY(net.lan.NowUs() >= 5'000'000);
        QVERIFY(!frmSearch->isVisible());
    }
};

QTEST_MAIN(TestUiSearch)
#include "TestUiSearch.moc"
