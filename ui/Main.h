// The main window.
#pragma once

#include <QMainWindow>

class TfrmMain : public QMainWindow {
public:
    explicit TfrmMain(QWidget* parent = nullptr);

private:
    void FormCreate();
};

extern TfrmMain* frmMain;
