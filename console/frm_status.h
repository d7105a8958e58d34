// The status window: one multi-line label on which discovery reports its
// progress, line by line. The label scrolls, the latest line in view, so a
// full bus shows every line.
#pragma once

#include <QLabel>
#include <QWidget>

class QScrollArea;

namespace tellaro {

class frmStatus : public QWidget {
    Q_OBJECT
public:
    explicit frmStatus(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QLabel* lblStatus;
    QScrollArea* scroller;
};

} // namespace tellaro
