// The interface selection of one device: the protocol interfaces the device
// offers, its current one selected; a confirmed double-click switches the
// device to the row's interface, waits two seconds for it to settle, closes
// the port and ends the program, since the device must be started again.
#pragma once

#include <QDialog>

#include "cctalk/state.h"

class QGroupBox;
class QTimer;
class QTreeWidget;

namespace tellaro {

class frmSetInterface : public QDialog {
    Q_OBJECT
public:
    explicit frmSetInterface(Cct& cct, QWidget* parent = nullptr);

    void InitialiseData(int16_t deviceIndex);
    // Asks the device for its interfaces and lists them. Both openers run
    // with a device table (a start-up here would close the device window
    // that opened the dialog); an index past the table lists nothing.
    void Load();

    void lv1_DblClick();
    void Timer1_Timer();

private:
    DeviceRecord* Device();
    void FillInterfaceList();
    // Runs Timer1 out on the program's clock, the window events served.
    void WaitForTimer1();

    Cct& cct_;
    int16_t deviceIndex_ = 0;
    QGroupBox* Frame1_;
    QTreeWidget* lv1_;
    QTimer* Timer1_;
};

// Opens the interface selection for a device, as the device picker and the
// device window do.
void OpenInterfaceSelection(Cct& cct, QWidget* parent, int16_t deviceIndex);

} // namespace tellaro
