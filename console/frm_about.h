// The about box: the program's title and version.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace tellaro {

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);
    QLabel* picIcon;
    QLabel* lblTitle;
    QLabel* lblVersion;
    QPushButton* cmdOK;
};

} // namespace tellaro
