// The row editor of the hopper channel list: one channel's route, address,
// payout security level, BNV encryption, checksum type and, in trusted
// mode, its key texts. Update writes the fields back into the row; nothing
// reaches the device until the channel list's Set Changes.
#pragma once

#include <QDialog>

#include "channel_rows.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace tellaro {

class frmChangeOrvexHopper : public QDialog {
    Q_OBJECT
public:
    explicit frmChangeOrvexHopper(ChannelRows& rows, QWidget* parent = nullptr);

    // Keeps the row (from 1), sets the caption from the row and loads the
    // fields from it.
    void InitialiseData(int16_t rowIndex, const QString& deviceType, int16_t deviceIndex);

    void cmbRoute_Click();
    void cmbBNVEnc_Click();
    void bttnUpdate_Click();

private:
    void Load();
    QString Column(int column) const;

    ChannelRows& rows_;
    int16_t rowIndex_ = 0;
    QString deviceType_;
    int16_t deviceIndex_ = 0;
    QComboBox* cmbRoute_;
    QComboBox* cmbAddress_;
    QComboBox* cmbSec_;
    QComboBox* cmbBNVEnc_;
    QComboBox* cmbChecksum_;
    QLineEdit* txtBNVKey_;
    QLineEdit* txtDESKey_;
    QWidget* covered_;
    QGroupBox* Frame2_;
    QPushButton* bttnUpdate_;
    QPushButton* btnCancel_;
};

} // namespace tellaro
