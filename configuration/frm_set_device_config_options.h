// The configuration options editor of one Orvex device: an Orvex hopper's
// address, checksum type, payout security level, BNV encryption and PIN, and
// the trusted mode and keys of either Orvex kind, from its configuration
// block and its encryption support. Nothing reaches the device until Apply,
// which writes the changes, resets the device and ends the program, since
// the device takes its new settings only after it is powered off and on.
#pragma once

#include <QDialog>
#include <map>
#include <optional>
#include <string>

#include "cctalk/config_commands.h"
#include "cctalk/encryption_keys.h"
#include "entry_rows.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tellaro {

class frmSetDeviceConfigOptions : public QDialog, public EntryRows {
    Q_OBJECT
public:
    explicit frmSetDeviceConfigOptions(Cct& cct, QWidget* parent = nullptr);

    void InitialiseData(int16_t deviceIndex);
    // Reads the block (an Orvex hopper) and the encryption support, and fills
    // the rows; the list stays empty when the device does not answer.
    void Load();

    // Acts on the selected row.
    void lv1_DblClick();
    void bttnApply_Click();

    // EntryRows
    void SetRowValue(int row, const QString& value) override;
    void SetRowKept(int row, const std::string& text, const QString& mask) override;

private:
    DeviceRecord* Device();
    void AddRows(bool hopper);
    void ShowHopperConfigOptions();
    void ShowPayoutConfigOptions();
    void ShowTrustAndKeys();
    QTreeWidgetItem* Row(std::string_view key) const;
    QString Value(std::string_view key) const;
    void SetValue(std::string_view key, const QString& value);
    std::string Kept(std::string_view key) const;
    int RowNumber(std::string_view key) const;
    void OpenKeyDialog(bool bnv, int row);
    void SayIfRefused(bool switched, const char* what);
    bool SendNewPin(DeviceRecord& d);

    Cct& cct_;
    int16_t deviceIndex_ = 0;
    std::optional<OptionsBlock> block_; // read from an Orvex hopper
    EncryptionSupport support_;
    std::map<int, std::string> kept_; // row -> key or PIN
    QTreeWidget* lv1_;
    QPushButton* bttnCancel_;
    QPushButton* bttnApply_;
};

// Opens the editor for a device, as the device picker and the device window do.
void OpenConfigurationOptions(Cct& cct, QWidget* parent, int16_t deviceIndex);

} // namespace tellaro
