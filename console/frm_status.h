// The status window: one multi-line label on which discovery reports its
// progress, line by line.
#pragma once

#include <QLabel>
#include <QWidget>

namespace tellaro {

class frmStatus : public QWidget {
    Q_OBJECT
public:
    explicit frmStatus(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QLabel* lblStatus;
};

} // namespace tellaro
