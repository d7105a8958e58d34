// The channels of a coin hopper as virtual hoppers: each coin channel with
// its own ccTalk address, payout security level, BNV encryption and
// checksum type, or routed to the cashbox. Set Changes writes the whole
// table into the hopper; once the hopper has taken it, the program ends,
// since the hopper uses the table only after it is powered off and on.
#pragma once

#include <QDialog>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

#include "cctalk/config_commands.h"
#include "cctalk/encryption_keys.h"
#include "channel_rows.h"

class QPushButton;
class QTreeWidget;

namespace tellaro {

class frmOrvexHopperOptions : public QDialog, public ChannelRows {
    Q_OBJECT
public:
    explicit frmOrvexHopperOptions(Cct& cct, QWidget* parent = nullptr);

    // The hopper of the row the operator picked (an index into Devices).
    void SetDevice(int16_t deviceIndex) { deviceIndex_ = deviceIndex; }
    // Reads the channel table and the channels' encryption support, shows
    // them and saves each channel's settings; the list stays empty when the
    // table was not read. True when the opener (the device picker) is to
    // close: not with an empty device table nor when the read failed.
    bool Load();

    void FillChannelList();
    void SaveChannelSettings();
    void lv1_DblClick();
    void bttnSet_Click();

    // ChannelRows
    QTreeWidgetItem* ChannelRow(int position) override;
    KeptKeys* RowKeys(int position) override;

private:
    DeviceRecord* Device();
    // The support entry of channel i; past the nine entries, one that was
    // never answered.
    const EncryptionSupport& Support(std::size_t i) const;
    // Rewrites the table from the rows the operator edited; false (after a
    // message) when a row holds an address the channel cannot take.
    bool ReadRows();
    // Columns 1 to 5 of a row, the texts Set Changes reads.
    static QStringList Written(const QTreeWidgetItem& row);

    static constexpr std::size_t kSupportEntries = 9;
    static constexpr std::size_t kSupportAsked = 8;

    Cct& cct_;
    int16_t deviceIndex_ = -1;
    HopperConfig table_;
    std::array<EncryptionSupport, kSupportEntries> support_{};
    std::vector<std::optional<KeptKeys>> kept_; // by row
    std::vector<QStringList> filled_;           // by row: Written() as the table filled it
    QTreeWidget* lv1_;
    QPushButton* bttnSet_;
    QPushButton* bttnCancel_;
};

// Opens the channel options for the hopper of a device row.
void OpenHopperChannelOptions(Cct& cct, QWidget* parent, int16_t deviceIndex);

} // namespace tellaro
