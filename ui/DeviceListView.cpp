// SPDX-License-Identifier: MIT
#include "ui/DeviceListView.h"

#include <QHeaderView>
#include <QItemSelectionModel>

#include "ui/DeviceList.h"

// A QTableWidget set up as a single-selection, read-only report list whose header labels and fixed
// widths come from kDeviceColumns. The selection is read and set through the selection model, and
// rows are read back as DeviceRowTexts, so ListedBoxOf and MergeDeviceRows work on exactly the
// texts shown. Mouse presses and releases reach onMouseDown after the table has handled them, and
// each edit request asks onEditing first.
DeviceListView::DeviceListView(QWidget* parent) : QTableWidget(0, kDeviceColumnCount, parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setShowGrid(true);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows as compact as a report list's: one line of text.
    verticalHeader()->setMinimumSectionSize(1);
    // The fixed height is one line of the font plus 4 pixels; the minimum of 1 above keeps the
    // style from raising it.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);

    QHeaderView* header = horizontalHeader();
    QStringList labels;
    for (const DeviceColumnSpec& column : kDeviceColumns)
        labels << QString::fromLatin1(column.header);
    setHorizontalHeaderLabels(labels);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setStretchLastSection(false);
    header->setSectionsClickable(false);
    header->setSectionsMovable(false);
    header->setHighlightSections(false);
    header->setSortIndicatorShown(false);
    header->setSectionResizeMode(QHeaderView::Fixed);
    // The style's minimum (from its header margins and font) would widen
    // the narrow columns on some platforms: the widths are the list's own.
    header->setMinimumSectionSize(1);
    for (int c = 0; c < kDeviceColumnCount; ++c)
        header->resizeSection(c, kDeviceColumns[c].width);
}

int DeviceListView::SelectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    // Single selection mode allows at most one selected row, so the first is the only one.
    return rows.isEmpty() ? -1 : rows.first().row();
}

void DeviceListView::SelectRow(int row) {
    if (row < 0) {
        selectionModel()->clear();
        return;
    }
    // setCurrentIndex with ClearAndSelect and Rows moves the current row and selects the whole row
    // in one step.
    selectionModel()->setCurrentIndex(model()->index(row, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

std::optional<ListedBox> DeviceListView::SelectedBox() const {
    const int row = SelectedRow();
    if (row < 0)
        return std::nullopt;
    return ListedBoxOf(RowTexts(row));
}

DeviceRowTexts DeviceListView::RowTexts(int row) const {
    DeviceRowTexts texts;
    for (int c = 0; c < kDeviceColumnCount; ++c)
        texts[c] = item(row, c)->text();
    return texts;
}

std::vector<DeviceRowTexts> DeviceListView::Rows() const {
    std::vector<DeviceRowTexts> rows;
    for (int r = 0; r < rowCount(); ++r)
        rows.push_back(RowTexts(r));
    return rows;
}

void DeviceListView::mousePressEvent(QMouseEvent* event) {
    // The base class runs first, so onMouseDown sees the selection and current index the press
    // produced.
    QTableWidget::mousePressEvent(event);
    if (onMouseDown)
        onMouseDown();
}

void DeviceListView::mouseReleaseEvent(QMouseEvent* event) {
    QTableWidget::mouseReleaseEvent(event);
    if (onMouseDown)
        onMouseDown();
}

bool DeviceListView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // With no onEditing set, the request goes to the base class, where NoEditTriggers still
    // applies.
    if (onEditing && !onEditing())
        return false;
    return QTableWidget::edit(index, trigger, event);
}
