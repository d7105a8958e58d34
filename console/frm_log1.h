// The packet log window: one list that the exchange routine fills with ten
// lines per logged exchange.
#pragma once

#include <QWidget>

#include "ui/log_list_box.h"

namespace tellaro {

class frmLog1 : public QWidget {
    Q_OBJECT
public:
    explicit frmLog1(QWidget* parent = nullptr);
    LogListBox* List1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace tellaro
