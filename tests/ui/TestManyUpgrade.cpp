// SPDX-License-Identifier: MIT
// The many-box upgrade dialog on its own: how the main window offers it,
// what it shows when it opens, the keyboard, the skip-firmware rule and the
// refusals before anything is sent. The network is a virtual LAN without
// stream sockets, so a transfer that did start would end in "Connect device
// error!" at once; the staged run's boxes take their bodies on virtual
// streams and come back from their restart on the virtual LAN.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>
#include <filesystem>
#include <functional>

#include "protocol/channel.h"
#include "sim/image_maker.h"
#include "tests/support/box_lan.h"
#include "tests/support/virtual_lan.h"
#include "tests/support/virtual_stream.h"
#include "tests/ui/TestMainWindowDriver.h"
#include "tests/ui/WindowFixture.h"
#include "ui/AppMessage.h"
#include "ui/DeviceListView.h"
#include "ui/Main.h"
#include "ui/ManyUpgrade.h"
#include "ui/ModalResult.h"
#include "ui/Placement.h"

using namespace qmb::test;

namespace {

struct Lan {
    Lan() : platform(lan, lan) { ForgetDeviceSocket(); }
    ~Lan() { ForgetDeviceSocket(); }
    VirtualLan lan;
    qmb::net::ScopedPlatform platform;
};

DeviceRowTexts Row(const char* name, const char* ip, const char* firmware, const char* password) {
    DeviceRowTexts row;
    row[colServerName] = name;
    row[colServerPosition] = "Hall";
    row[colPorts] = "4";
    row[colIpAddress] = ip;
    row[colMacAddress] = QString("00-1A-2B-3C-7A-") + QString(ip).right(2);
    row[colFirmwareVersion] = firmware;
    row[colPassword] = password;
    return row;
}

// Open and Spare at 2.1, Old at 1.0, Locked with a password.
const std::vector<DeviceRowTexts> kRows = {
    Row("Open", "198.18.1.11", "2.1", "N"),
    Row("Old", "198.18.1.12", "1.0", "N"),
    Row("Locked", "198.18.1.13", "2.0", "Y"),
    Row("Spare", "198.18.1.14", "2.1", "N"),
};

QTreeWidgetItem* Item(TfrmManyUpgrade& d, int row) { return d.deviceList->topLevelItem(row); }
bool IsChecked(TfrmManyUpgrade& d, int row) {
    return Item(d, row)->checkState(TfrmManyUpgrade::kNameColumn) == Qt::Checked;
}
QString Progress(TfrmManyUpgrade& d, int row) { return Item(d, row)->text(TfrmManyUpgrade::kProgressColumn); }
QString Checks(TfrmManyUpgrade& d) {
    QString marks;
    for (int r = 0; r < d.deviceList->topLevelItemCount(); ++r)
        marks += IsChecked(d, r) ? 'x' : '.';
    return marks;
}

int searches = 0;

void Key(QWidget* to, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(to, key, modifiers);
}

// A dialog shown and active, as the main window's command leaves it.
struct ShownDialog {
    ShownDialog(DeviceOperations& ops, AppMessages& messages, TfrmMain* main,
                const std::vector<DeviceRowTexts>& rows = kRows)
        : dialog(ops, messages, main, rows) {
        dialog.show();
        dialog.activateWindow();
    }
    TfrmManyUpgrade dialog;
};

}  // namespace

class TestManyUpgrade : public WindowFixture {
    Q_OBJECT
    QTemporaryDir tempDir;
    std::filesystem::path dir;

    std::string Image(const char* name, size_t bodyLength) {
        const std::string path = (dir / name).string();
        std::vector<uint8_t> body(bodyLength, 0x5A);
        if (!qmb::sim::WriteImageFile(path, qmb::sim::MakeImage(qmb::sim::MakeImageHeader("unit"), body)))
            return {};
        return path;
    }

    void ListBoxes(const std::string& letters) {
        StoreLetters(letters);
        ops.searchAll = [](int, const IdleCall&) { return 1; };
        frmMain->searchAllAction->trigger();
        ops.searchAll = nullptr;
    }

private slots:
    void initTestCase() {
        QVERIFY(tempDir.isValid());
        dir = std::filesystem::u8path(tempDir.path().toStdString());
        QVERIFY(OpenWindow());
    }

    void offeredWhenTheListHoldsABox() {
        QAction* item = frmMain->mnuUpgradeMany;
        QAction* button = frmMain->tbUpgradeMany;
        const QList<QAction*> tools = frmMain->toolsMenu->actions();
        QCOMPARE(tools.indexOf(item), tools.indexOf(frmMain->mnuUpgrade) + 1);
        QCOMPARE(item->text(), QString("Upgrade &many devices..."));
        const QList<QAction*> bar = frmMain->toolBar->actions();
        QCOMPARE(bar.indexOf(button), bar.indexOf(frmMain->tbFirmware) + 1);
        QCOMPARE(button->toolTip(), QString("Upgrade many devices"));
        QCOMPARE(button->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32),
                 QImage(":/pictures/tool4.png").convertToFormat(QImage::Format_ARGB32));
        for (int picture = 0; picture < 4; ++picture)
            QVERIFY(QImage(QString(":/pictures/tool%1.png").arg(picture)) != QImage(":/pictures/tool4.png"));

        ListBoxes("");
        QVERIFY(!item->isEnabled());
        QVERIFY(!button->isEnabled());
        ListBoxes("AB");
        QVERIFY(item->isEnabled());
        QVERIFY(button->isEnabled());
        // A row, not a selection, is what it needs.
        frmMain->deviceList->SelectRow(-1);
        QVERIFY(!frmMain->mnuUpgrade->isEnabled());
        QVERIFY(item->isEnabled());
        ListBoxes("");
        QVERIFY(!item->isEnabled());
        QVERIFY(!button->isEnabled());
    }

    // Opened from the menu: modal over the main window, the listed boxes
    // unchecked, the focus in the path field. Cancel returns, and the main
    // window searches nothing and keeps its list.
    void opensOverTheMainWindowWithTheListedBoxes() {
        ListBoxes("AB");
        StoreDeviceRecord(LetterRecord('Z'), true);  // a refresh would list it
        searches = 0;
        ops.searchAll = [](int, const IdleCall&) { return ++searches, 1; };

        struct Seen {
            bool modal = false;
            QString title;
            QStringList rows;
            QString checks;
            QString focus;  // the focused widget's name: the dialog is gone afterwards
            QPoint position, expected;
        } seen;
        TfrmManyUpgrade* shown = nullptr;
        QTimer::singleShot(0, frmMain, [&] {
            shown = OpenDialog();
            if (!shown) return;
            seen.modal = shown->isModal();
            seen.title = shown->windowTitle();
            for (int r = 0; r < shown->deviceList->topLevelItemCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < TfrmManyUpgrade::kProgressColumn; ++c)
                    cells << Item(*shown, r)->text(c);
                seen.rows << cells.join('|');
            }
            seen.checks = Checks(*shown);
            if (QWidget* focused = shown->focusWidget()) seen.focus = focused->objectName();
            seen.position = shown->frameGeometry().topLeft();
            seen.expected = CenterPosition(frmMain->frameGeometry(), shown->frameGeometry().size(),
                                           QGuiApplication::primaryScreen()->geometry().size());
            QTest::mouseClick(shown->closeButton, Qt::LeftButton);
            if (shown->isVisible())
                shown->done(-1);  // so the command returns whatever happened
        });
        frmMain->mnuUpgradeMany->trigger();
        ops.searchAll = nullptr;

        QVERIFY(shown);
        QVERIFY(seen.modal);
        QCOMPARE(seen.title, QString("Upgrade many devices"));
        QCOMPARE(seen.rows, QStringList({"Box A|198.18.1.10|00-1A-2B-3C-4D-41|2.1|N",
                                         "Box B|198.18.1.11|00-1A-2B-3C-4D-42|2.1|Y"}));
        QCOMPARE(seen.checks, QString(".."));
        QCOMPARE(seen.focus, QString("imagePathEdit"));
        QCOMPARE(seen.position, seen.expected);
        QCOMPARE(searches, 0);
        QCOMPARE(ListedLetters(frmMain->deviceList), std::string("AB"));
        QVERIFY(!OpenDialog());  // gone with its run
    }

    void everyControlHasAnAccessibleName() {
        ShownDialog shown(ops, appMessages, frmMain);
        const QList<QWidget*> controls = shown.dialog.findChildren<QWidget*>();
        int named = 0;
        for (QWidget* w : controls) {
            if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QPushButton*>(w) && !qobject_cast<QLabel*>(w) &&
                !qobject_cast<QTreeWidget*>(w) && !qobject_cast<QAbstractSpinBox*>(w))
                continue;
            if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
                continue;  // the spin box's own editor: the spin box is named
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName() + " " + w->metaObject()->className()));
            ++named;
        }
        QVERIFY(named >= 16);  // six labels, five fields, three buttons, the list, the summary
    }

    // Alt with the underlined letter reaches each field; Space toggles the
    // current row, Ctrl+A checks every row that may be checked; Enter in the
    // path field starts nothing, Alt+S does.
    void operableFromTheKeyboard() {
        Lan lan;
        AppMessageRecorder messages(appMessages);
        ShownDialog shown(ops, appMessages, frmMain);
        TfrmManyUpgrade& d = shown.dialog;
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QTRY_COMPARE(QApplication::focusWidget(), d.imagePathEdit);

        const struct {
            Qt::Key key;
            QWidget* reached;
        } fields[] = {{Qt::Key_P, d.passwordEdit},
                      {Qt::Key_F, d.skipFirmwareEdit},
                      {Qt::Key_V, d.expectedVersionEdit},
                      {Qt::Key_L, d.maxFailuresSpin},
                      {Qt::Key_D, d.deviceList},
                      {Qt::Key_I, d.imagePathEdit}};
        for (const auto& f : fields) {
            Key(QApplication::focusWidget(), f.key, Qt::AltModifier);
            QCOMPARE(QApplication::focusWidget(), f.reached);
        }
        // Browse shows the file dialog; its choice lands in the path field.
        d.fileDialog.SetNextFileName("/nowhere/chosen.hex");
        Key(d.imagePathEdit, Qt::Key_B, Qt::AltModifier);
        QTRY_COMPARE(d.imagePathEdit->text(), QString("/nowhere/chosen.hex"));  // a mnemonic clicks a moment later
        QCOMPARE(d.fileDialog.Title(), QString("Open firmware file"));

        Key(QApplication::focusWidget(), Qt::Key_F, Qt::AltModifier);
        QTest::keyClicks(d.skipFirmwareEdit, "1.0");  // Old may not be checked
        Key(d.skipFirmwareEdit, Qt::Key_D, Qt::AltModifier);
        QWidget* list = d.deviceList;
        d.deviceList->setCurrentItem(Item(d, 0));
        Key(list, Qt::Key_Space);
        QCOMPARE(Checks(d), QString("x..."));
        Key(list, Qt::Key_Space);
        QCOMPARE(Checks(d), QString("...."));
        Key(list, Qt::Key_Down);  // past Old, which is greyed
        Key(list, Qt::Key_Space);
        QCOMPARE(Checks(d), QString("..x."));
        Key(list, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(Checks(d), QString("x.xx"));
        QCOMPARE(d.deviceList->selectedItems().size(), 1);  // Ctrl+A checks, it does not select

        Key(d.deviceList, Qt::Key_I, Qt::AltModifier);
        Key(d.imagePathEdit, Qt::Key_Return);
        Key(d.imagePathEdit, Qt::Key_Enter);
        QVERIFY(messages.messages.empty());
        QVERIFY(d.startButton->isEnabled());
        QCOMPARE(d.summaryLabel->text(), QString());

        Key(d.imagePathEdit, Qt::Key_S, Qt::AltModifier);
        QTRY_COMPARE(Texts(messages), QStringList({"File does not exist!"}));
        QTRY_VERIFY(d.startButton->isEnabled());
        QCOMPARE(Progress(d, 1), QString("up to date: firmware 1.0"));
        for (int r : {0, 2, 3})
            QCOMPARE(Progress(d, r), QString());
    }

    // Nothing starts without a checked box and a loadable image; each
    // refusal shows one message and leaves the dialog as it was.
    void refusals_data() {
        QTest::addColumn<QString>("checks");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("message");
        QTest::newRow("no box") << "...." << "good" << "Please select a device to upgrade!";
        QTest::newRow("no image") << "x..." << "" << "Please select a firmware file!";
        QTest::newRow("missing image") << "x.x." << "missing" << "File does not exist!";
        QTest::newRow("a folder") << "x..." << "folder" << "File does not exist!";
        QTest::newRow("bad image") << "xxxx" << "bad" << "Unknown File format!";
        QTest::newRow("short image") << "x..." << "short" << "Unknown File format!";
    }
    void refusals() {
        QFETCH(QString, checks);
        QFETCH(QString, image);
        QFETCH(QString, message);
        Lan lan;
        std::string path;
        if (image == "good") path = Image("good.hex", 100);
        if (image == "missing") path = (dir / "missing.hex").string();
        if (image == "folder") path = dir.string();
        if (image == "bad") {
            path = Image("bad.hex", 100);
            std::filesystem::resize_file(path, std::filesystem::file_size(path) - 1);
        }
        if (image == "short") {
            path = (dir / "short.hex").string();
            qmb::sim::WriteImageFile(path, std::vector<uint8_t>{'V', 'A', 'L', 'M', 'O', 'R'});
        }
        AppMessageRecorder messages(appMessages);
        ShownDialog shown(ops, appMessages, frmMain);
        TfrmManyUpgrade& d = shown.dialog;
        for (int r = 0; r < 4; ++r)
            Item(d, r)->setCheckState(TfrmManyUpgrade::kNameColumn, checks[r] == 'x' ? Qt::Checked : Qt::Unchecked);
        d.imagePathEdit->setText(QString::fromStdString(path));
        d.passwordEdit->setText("pw");
        QTest::mouseClick(d.startButton, Qt::LeftButton);
        QTRY_COMPARE(Texts(messages), QStringList({message}));
        QCOMPARE(messages.messages[0].kind, MessageKind::Warning);
        QTRY_VERIFY(d.startButton->isEnabled());
        QVERIFY(d.imagePathEdit->isEnabled());
        QCOMPARE(Checks(d), checks);
        for (int r = 0; r < 4; ++r)
            QCOMPARE(Progress(d, r), QString());
        QVERIFY(d.isVisible());
    }

    // A version typed into Skip firmware greys and unchecks the rows that
    // already run it, with the reason; another version frees them again.
    void skipFirmwareGreysMatchingRows() {
        ShownDialog shown(ops, appMessages, frmMain);
        TfrmManyUpgrade& d = shown.dialog;
        d.deviceList->setFocus();
        Key(d.deviceList, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(Checks(d), QString("xxxx"));
        d.skipFirmwareEdit->setText("2.1");
        QCOMPARE(Checks(d), QString(".xx."));
        for (int r : {0, 3}) {
            QVERIFY(!(Item(d, r)->flags() & Qt::ItemIsEnabled));
            QCOMPARE(Progress(d, r), QString("up to date: firmware 2.1"));
            QCOMPARE(Item(d, r)->toolTip(TfrmManyUpgrade::kNameColumn), QString("up to date: firmware 2.1"));
        }
        QVERIFY(Item(d, 1)->flags() & Qt::ItemIsEnabled);
        QCOMPARE(Progress(d, 1), QString());
        d.skipFirmwareEdit->setText("2.0");
        QCOMPARE(Checks(d), QString(".x.."));
        QVERIFY(Item(d, 0)->flags() & Qt::ItemIsEnabled);
        QVERIFY(Item(d, 0)->flags() & Qt::ItemIsUserCheckable);
        QCOMPARE(Progress(d, 0), QString());
        QCOMPARE(Progress(d, 2), QString("up to date: firmware 2.0"));
    }

    // A checked box with a password and none typed is skipped with the
    // reason and never connected to; the run then ends and Close answers OK.
    void aLockedBoxWithoutAPasswordIsSkipped() {
        Lan lan;
        AppMessageRecorder messages(appMessages);
        ShownDialog shown(ops, appMessages, frmMain);
        TfrmManyUpgrade& d = shown.dialog;
        Item(d, 2)->setCheckState(TfrmManyUpgrade::kNameColumn, Qt::Checked);
        d.imagePathEdit->setText(QString::fromStdString(Image("skip.hex", 100)));
        QTest::mouseClick(d.startButton, Qt::LeftButton);
        QTRY_COMPARE(d.closeButton->text(), QString("&Close"));
        QVERIFY(messages.messages.empty());
        QCOMPARE(Progress(d, 2), QString("the box has a password and none was given"));
        QCOMPARE(Progress(d, 0), QString());
        QCOMPARE(d.summaryLabel->text(), QString("0 done, 0 failed, 1 skipped"));
        QVERIFY(!d.startButton->isEnabled());
        QVERIFY(!(Item(d, 0)->flags() & Qt::ItemIsUserCheckable));  // the plan is fixed now
        QTest::mouseClick(d.closeButton, Qt::LeftButton);
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), mrOk);
    }

    // Two listed boxes at one address: a transfer there could reach either,
    // so neither is sent one, even when only one of them is checked; each
    // row names the other MAC.
    void boxesSharingAnAddressAreNotUpgraded() {
        Lan lan;
        std::vector<DeviceRowTexts> rows = kRows;
        DeviceRowTexts twin = Row("Twin", "198.18.1.11", "2.0", "N");
        twin[colMacAddress] = "00-1A-2B-3C-7A-99";
        rows.push_back(twin);
        AppMessageRecorder messages(appMessages);
        ShownDialog shown(ops, appMessages, frmMain, rows);
        TfrmManyUpgrade& d = shown.dialog;
        Item(d, 0)->setCheckState(TfrmManyUpgrade::kNameColumn, Qt::Checked);
        Item(d, 4)->setCheckState(TfrmManyUpgrade::kNameColumn, Qt::Checked);
        d.imagePathEdit->setText(QString::fromStdString(Image("shared.hex", 100)));
        QTest::mouseClick(d.startButton, Qt::LeftButton);
        QTRY_COMPARE(d.closeButton->text(), QString("&Close"));
        QVERIFY(messages.messages.empty());
        const QString advice = " answers at this address too: give one of them another address first";
        QCOMPARE(Progress(d, 0), "00-1A-2B-3C-7A-99" + advice);
        QCOMPARE(Progress(d, 4), "00-1A-2B-3C-7A-11" + advice);
        QCOMPARE(d.summaryLabel->text(), QString("0 done, 2 failed, 0 skipped"));
    }

    // Escape stops a run, and the results then stand: Escape pressed again
    // as soon as the run has stopped (the same gesture twice) leaves them,
    // Close is greyed meanwhile, and once it is offered Escape closes.
    void aStoppedRunsResultsWaitForAGestureOfTheirOwn() {
        Lan lan;
        ShownDialog shown(ops, appMessages, frmMain);
        TfrmManyUpgrade& d = shown.dialog;
        QVERIFY(QTest::qWaitForWindowActive(&d));
        Item(d, 0)->setCheckState(TfrmManyUpgrade::kNameColumn, Qt::Checked);
        d.imagePathEdit->setText(QString::fromStdString(Image("stopped.hex", 100)));
        d.startButton->click();
        Key(&d, Qt::Key_Escape);  // before the run's first event: it stops while it loads
        QTRY_COMPARE(d.closeButton->text(), QString("&Close"));
        Key(&d, Qt::Key_Escape);
        QVERIFY(d.isVisible());
        QVERIFY(!d.closeButton->isEnabled());
        QTRY_VERIFY(d.closeButton->isEnabled());
        QVERIFY(d.closeButton->hasFocus());
        Key(&d, Qt::Key_Escape);
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), mrOk);
    }

    // With a version expected each box is confirmed by what it comes back
    // with after its restart, in upgrade-many's words; once as many boxes as
    // asked have failed, no later row's box is sent anything. The first
    // batch (TransferEngine::kDefaultParallel boxes) holds both failures.
    void aStagedRunConfirmsEachBoxAndStopsAfterTheFailures() {
        VirtualLan lan;
        qmb::net::ScopedPlatform platform(lan, lan);
        VirtualStream stream(lan);
        ForgetDeviceSocket();
        const size_t bodyLength = 100;
        stream.script.connectAfterMs = 2;
        stream.script.pieces = {{5, std::vector<uint8_t>(256, 0x11)}};
        stream.script.signal = StreamScript::Signal{16 + bodyLength, 50};
        BoxLan boxes(lan);
        boxes.boxes.reserve(10);
        const struct {
            const char* after;  // firmware-after-upgrade
            bool neverReturns;
            const char* shown;
        } cases[] = {
            {"2.2", false, "confirmed 2.2"},
            {"", false, "not confirmed: still 2.1"},
            {"2.2", true, "did not come back"},
            {"2.2", false, "confirmed 2.2"}, {"2.2", false, "confirmed 2.2"}, {"2.2", false, "confirmed 2.2"},
            {"2.2", false, "confirmed 2.2"}, {"2.2", false, "confirmed 2.2"},
            {"2.2", false, "not started"}, {"2.2", false, "not started"},
        };
        std::vector<DeviceRowTexts> rows;
        for (int n = 0; n < 10; ++n) {
            const std::string ip = "198.18.1." + std::to_string(30 + n);
            qmb::sim::BoxConfig c = MakeBox("Box " + std::to_string(n), static_cast<uint8_t>(n), ip.c_str());
            c.restartMs = 3000;
            c.firmwareAfterUpgrade = cases[n].after;
            c.neverReturns = cases[n].neverReturns;
            boxes.Add(c).TakeFirmware(0);  // its restart ends at 3 s, after the bodies
            DeviceRowTexts row = Row(c.serverName.c_str(), ip.c_str(), "2.1", "N");
            row[colMacAddress] = QString("00-1A-2B-3C-4D-%1").arg(n, 2, 16, QChar('0')).toUpper();
            rows.push_back(row);
        }
        AppMessageRecorder messages(appMessages);
        ShownDialog shown(ops, appMessages, frmMain, rows);
        TfrmManyUpgrade& d = shown.dialog;
        d.deviceList->setFocus();
        Key(d.deviceList, Qt::Key_A, Qt::ControlModifier);
        d.imagePathEdit->setText(QString::fromStdString(Image("staged.hex", bodyLength)));
        d.expectedVersionEdit->setText("2.2");
        d.maxFailuresSpin->setValue(2);
        QTest::mouseClick(d.startButton, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(d.closeButton->text(), QString("&Close"), 20000);

        QVERIFY(messages.messages.empty());
        for (int n = 0; n < 10; ++n)
            QCOMPARE(Progress(d, n), QString(cases[n].shown));
        QCOMPARE(d.summaryLabel->text(), QString("6 done, 2 failed, 2 skipped, 6 confirmed"));
        QCOMPARE(stream.connections.size(), size_t(8));  // rows 8 and 9 were sent nothing
        // The wait (its whole 120 s: two boxes were never confirmed) sleeps
        // in poll; a spin would poll every virtual millisecond.
        QVERIFY2(lan.datagramPolls < 120 * 20, qPrintable(QString::number(lan.datagramPolls)));
        QVERIFY(!d.expectedVersionEdit->isEnabled());
        QVERIFY(!d.maxFailuresSpin->isEnabled());
    }

    void escapeBeforeARunCancels() {
        ShownDialog shown(ops, appMessages, frmMain);
        QVERIFY(QTest::qWaitForWindowActive(&shown.dialog));
        Key(shown.dialog.imagePathEdit, Qt::Key_Escape);
        QVERIFY(!shown.dialog.isVisible());
        QCOMPARE(shown.dialog.result(), mrCancel);
    }
};

QTEST_MAIN(TestManyUpgrade)
#include "TestManyUpgrade.moc"
