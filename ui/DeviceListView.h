// SPDX-License-Identifier: MIT
// The list control of the main window: a read-only table in report style
// whose mouse presses and edit requests reach the form's handlers.
#pragma once

#include <QTableWidget>
#include <functional>
#include <optional>
#include <vector>

#include "ui/DeviceList.h"

class DeviceListView : public QTableWidget {
public:
    explicit DeviceListView(QWidget* parent = nullptr);

    // Runs after the view has applied a press to its own selection and
    // current row. The view finishes a press on the empty area only at the
    // release (by unselecting), so it runs again after the release.
    std::function<void()> onMouseDown;
    // Asked whenever an edit would start; false refuses it.
    std::function<bool()> onEditing;

    // The selected row, or -1.
    int SelectedRow() const;
    // Selects row (none for -1) and makes it the current row.
    void SelectRow(int row);
    // The box of the selected row, or none.
    std::optional<ListedBox> SelectedBox() const;
    // The texts of row.
    DeviceRowTexts RowTexts(int row) const;
    // The texts of every row, top to bottom.
    std::vector<DeviceRowTexts> Rows() const;

    using QTableWidget::edit;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
};
