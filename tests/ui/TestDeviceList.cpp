// SPDX-License-Identifier: MIT
// The device list after a search: rows matched to boxes by MAC text, kept in
// their place, new boxes at the bottom, boxes that left removed, and the
// selection restored by position; and the box a row names for a command.
#include <QAction>
#include <QScrollBar>
#include <QtTest>
#include <cstring>

#include "tests/ui/TestMainWindowDriver.h"
#include "tests/ui/WindowFixture.h"
#include "ui/DeviceListView.h"
#include "ui/Main.h"

using qmb::test::ListedLetters;
using qmb::test::StoreLetters;

using namespace qmb::test;

namespace {

// What the next search finds: the device table it leaves behind.
std::string nextTable;

int SearchFindingNextTable(int, const IdleCall&) {
    StoreLetters(nextTable);
    return 1;
}

// Every text of a row, written out here rather than read back through the
// list's own code.
QStringList ExpectedTexts(char letter) {
    const char upper = static_cast<char>(std::toupper(letter));
    const bool renamed = upper != letter;
    return {QString(renamed ? "Renamed %1" : "Box %1").arg(upper),
            QString("Rack %1").arg(upper),
            "4",
            QString("198.18.1.%1").arg(upper - 'A' + 10 + (renamed ? 100 : 0)),
            QString("00-1A-2B-3C-4D-%1").arg(int(upper), 2, 16, QChar('0')).toUpper(),
            "2.1",
            upper == 'B' ? "Y" : "N"};
}

}  // namespace

class TestDeviceList : public WindowFixture {
    Q_OBJECT

    void Search(const std::string& letters) {
        nextTable = letters;
        frmMain->searchAllAction->trigger();
    }

    QStringList RowTexts(int row) {
        QStringList texts;
        for (int c = 0; c < frmMain->deviceList->columnCount(); ++c)
            texts << frmMain->deviceList->item(row, c)->text();
        return texts;
    }

    void ClickRow(int row) {
        DeviceListView* list = frmMain->deviceList;
        const QRect cell = list->visualRect(list->model()->index(row, 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    }

    bool CommandsEnabled() {
        const bool e = frmMain->mnuUpgrade->isEnabled();
        for (QAction* a : {frmMain->mnuChangeIP, frmMain->tbFirmware, frmMain->tbIP})
            if (a->isEnabled() != e)
                qFatal("the four commands disagree");
        return e;
    }

private slots:
    void initTestCase() {
        QVERIFY(OpenWindow());
        ops.searchAll = SearchFindingNextTable;
    }
    void cleanupTestCase() {
        CloseWindow();
        ClearDeviceTable();
    }
    void init() { Search(""); }

    void refreshAfterSearch_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("clicked");  // row clicked before the second search, -1 none
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<int>("selected");

        QTest::newRow("first search finds three") << "" << -1 << "ABC" << "ABC" << 0;
        QTest::newRow("no box after some") << "ABC" << 1 << "" << "" << -1;
        QTest::newRow("two adjacent boxes gone") << "ABCD" << 1 << "AD" << "AD" << 1;
        QTest::newRow("box above the selection gone") << "ABC" << 1 << "BC" << "BC" << 1;
        QTest::newRow("selected last box gone") << "ABC" << 2 << "AB" << "AB" << 1;
        QTest::newRow("selected middle box gone") << "ABC" << 1 << "AC" << "AC" << 1;
        QTest::newRow("renamed box keeps its row") << "ABC" << 1 << "AbC" << "AbC" << 1;
        QTest::newRow("new box at the bottom") << "AB" << 0 << "CAB" << "ABC" << 0;
        QTest::newRow("kept, gone, renamed and new at once") << "ABC" << 2 << "DcA" << "AcD" << 2;
    }
    void refreshAfterSearch() {
        QFETCH(QString, before);
        QFETCH(int, clicked);
        QFETCH(QString, after);
        QFETCH(QString, rows);
        QFETCH(int, selected);

        Search(before.toStdString());
        QCOMPARE(QString::fromStdString(ListedLetters(frmMain->deviceList)), before);
        if (clicked >= 0)
            ClickRow(clicked);
        QCOMPARE(frmMain->deviceList->SelectedRow(), before.isEmpty() ? -1 : std::max(clicked, 0));

        Search(after.toStdString());
        QCOMPARE(QString::fromStdString(ListedLetters(frmMain->deviceList)), rows);
        for (int r = 0; r < rows.size(); ++r)
            QCOMPARE(RowTexts(r), ExpectedTexts(rows[r].toLatin1()));
        QCOMPARE(frmMain->deviceList->SelectedRow(), selected);
        QCOMPARE(frmMain->deviceList->currentIndex().isValid() ? frmMain->deviceList->currentIndex().row() : -1,
                 selected);
        QCOMPARE(CommandsEnabled(), selected >= 0);
    }

    // A command's box comes from its row's texts: the address as the table
    // gave its bytes, the MAC text in either case, and a password only
    // where the Password text reads exactly "Y".
    void listedBoxComesFromTheRowsTexts() {
        DeviceRowTexts row;
        row[colIpAddress] = QString::fromLatin1("198.18.1.\xe9");
        row[colMacAddress] = "00-1a-2B-3C-4D-FE";
        for (const auto& [flag, has] : {std::pair{"Y", true}, {"N", false}, {"y", false}, {"", false}}) {
            row[colPassword] = flag;
            QCOMPARE(ListedBoxOf(row).hasPassword, has);
        }
        const ListedBox box = ListedBoxOf(row);
        QVERIFY(box.ipText == "198.18.1.\xe9");
        QVERIFY((box.mac == std::array<uint8_t, 6>{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0xFE}));
    }

    // A box's texts as the companion reads them (cli/device_listing.h):
    // UTF-8 as its letters, any other byte as its Latin-1 letter.
    void boxTextsAreReadAsUtf8OrElseLatin1() {
        DeviceRecord r = qmb::test::LetterRecord('A');
        std::strcpy(r.serverName, "\xc3\x9c" "bergabe");
        std::strcpy(r.serverPosition, "Caf\xe9");
        std::strcpy(r.firmwareVersion, "2.1\xb2");
        ClearDeviceTable();
        StoreDeviceRecord(r, true);
        ops.searchAll = [](int, const IdleCall&) { return 1; };
        frmMain->searchAllAction->trigger();
        ops.searchAll = SearchFindingNextTable;
        const QStringList texts = RowTexts(0);
        QCOMPARE(texts[colServerName], QString::fromUtf16(u"\u00dcbergabe"));
        QCOMPARE(texts[colServerPosition], QString::fromUtf16(u"Caf\u00e9"));
        QCOMPARE(texts[colFirmwareVersion], QString::fromUtf16(u"2.1\u00b2"));
    }

    void withoutSelectionTheTopVisibleRowIsSelected() {
        Search("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        DeviceListView* list = frmMain->deviceList;
        list->scrollToBottom();
        list->selectionModel()->clearSelection();
        QVERIFY(!CommandsEnabled());
        const int top = list->rowAt(0);
        QVERIFY2(top > 0, "the list must be scrolled for this case");

        Search("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        QCOMPARE(list->SelectedRow(), top);
        QCOMPARE(list->currentIndex().row(), top);
        QVERIFY(CommandsEnabled());
    }
};

QTEST_MAIN(TestDeviceList)
#include "TestDeviceList.moc"
