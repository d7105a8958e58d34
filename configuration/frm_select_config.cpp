/*
 * Lists the connected devices for the operator to pick one, then opens the configuration dialog
 * chosen from the row's kind, its product code and the mode. Load builds the rows from the first
 * DeviceCount records of cct_.Devices. It records in rowMap_ which device each row stands for,
 * because skipped duplicates make row numbers and device numbers differ. lv1_DblClick reads the
 * chosen row back, asks DialogFor for a dialog, reroutes the BNV code change to address 40 and
 * calls the opener. InitialiseData must run before a row is activated, so that the mode is set.
 */
#include "frm_select_config.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QTreeWidget>

#include "cctalk/constants.h"
#include "config_dispatch.h"
#include "product_settings.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/qt_adapters.h"

namespace tellaro {
namespace {

// The address the BNV code change works on; it is also written to cct_.ConfigAddress before either
// dialog for that change opens.
constexpr uint8_t kBnvCodeAddress = 40;

} // namespace

frmSelectConfig::frmSelectConfig(Cct& cct, QWidget* parent)
    : QDialog(parent), cct_(cct), frame_(NewFrame(this, "Frame1", "")),
      lv1_(NewListView(frame_, "lv1", 120, 240, 4920, 3000)) {
    setObjectName("frmSelectConfig");
    setModal(true);
    setFixedSize(Twips(5400), Twips(3600));
    Place(frame_, 120, 60, 5160, 3360);
    OnRowActivated(lv1_, this, [this] { lv1_DblClick(); });
}

void frmSelectConfig::InitialiseData(int16_t index, const QString& mode) {
    index_ = index;
    mode_ = mode;
}

void frmSelectConfig::Load() {
    setWindowTitle("Select connected device for configuration");
    setWindowIcon(ProgramIcon());
    lv1_->clear();
    lv1_->setHeaderLabels({"Device", "Product code", "cct Address"});
    // Both bounds are taken, so a DeviceCount larger than the vector never indexes past its end.
    const std::size_t n = std::min<std::size_t>(cct_.DeviceCount, cct_.Devices.size());
    rowMap_.assign(n, 0);
    bool ocListed = false;
    for (std::size_t i = 0; i < n; ++i) {
        const DeviceRecord& d = cct_.Devices[i];
        // Only the first Payout device whose product code begins with OC gets a row. For Devices
        // Payout OC1, Payout OC2 and Hopper, rows 0 and 1 map to devices 0 and 2.
        if (d.kind == kind::Payout && d.productCode.starts_with("OC")) {
            if (ocListed) continue;
            ocListed = true;
        }
        auto* row = new QTreeWidgetItem(
            lv1_, {ToQString(d.kind), ToQString(d.productCode), QString::number(d.address)});
        // Tags the row with Dev followed by the device index; the picker itself reads rowMap_
        // instead.
        row->setData(0, Qt::UserRole, "Dev" + QString::number(i));
        // rowMap_ is sized to all listed devices, and a row index is never larger than its device
        // index, so the slot always exists.
        rowMap_[static_cast<std::size_t>(lv1_->indexOfTopLevelItem(row))] = static_cast<uint8_t>(i);
    }
}

std::optional<int16_t> frmSelectConfig::FindBnvCodeDevice() const {
    for (std::size_t i = 0; i < cct_.DeviceCount && i < cct_.Devices.size(); ++i) {
        const DeviceRecord& d = cct_.Devices[i];
        if (d.address == kBnvCodeAddress && d.interfaceCode == iface::CC1)
            return static_cast<int16_t>(i);
    }
    return std::nullopt;
}

int16_t frmSelectConfig::FirstDeviceAt(uint8_t address) const {
    for (std::size_t i = 0; i < cct_.DeviceCount && i < cct_.Devices.size(); ++i)
        if (cct_.Devices[i].address == address) return static_cast<int16_t>(i);
    return -1;
}

void frmSelectConfig::ShowNotSupported(const QString& rowText) {
    cct_.env.op->showMessage(rowText.toStdString() + " configuration not supported",
                             MessageIcon::Exclamation);
}

void frmSelectConfig::lv1_DblClick() {
    const QList<QTreeWidgetItem*> selected = lv1_->selectedItems();
    if (selected.isEmpty()) return;
    QTreeWidgetItem* row = selected.front();
    const int at = lv1_->indexOfTopLevelItem(row);
    // Only rows inside rowMap_ are acted on; any other index returns with nothing opened.
    if (at < 0 || static_cast<std::size_t>(at) >= rowMap_.size()) return;
    const std::string kindUpper = UpperCase(row->text(0).toStdString());
    const std::string product = row->text(1).toStdString();
    // The device comes from the map, not from the row text, so skipped OC rows do not shift it.
    int16_t device = rowMap_[static_cast<std::size_t>(at)];

    // The dialog depends on the mode given to InitialiseData as well as on the upper-cased kind
    // and the product code.
    ConfigDialog dialog = DialogFor(mode_.toStdString(), kindUpper, product);
    if (dialog == ConfigDialog::BnvCodeChange) {
        cct_.ConfigAddress = kBnvCodeAddress;
        // When a device sits at address 40 on CC1, the BNV code dialog edits that device whichever
        // row was clicked, and the picker is not accepted.
        if (const auto found = FindBnvCodeDevice()) {
            // The picker stays open for another choice.
            if (DialogOpener opener = OpenerOf(dialog))
                opener(cct_, this, *found);
            else
                ShowNotSupported(row->text(0));
            return;
        }
        // The hopper channel options then edit the hopper at address 40.
        dialog = ConfigDialog::HopperChannelOptions;
        // Without such a device, the hopper channel options edit the first device at address 40 on
        // any interface, and the picker closes afterwards.
        device = FirstDeviceAt(kBnvCodeAddress);
    }
    DialogOpener opener = OpenerOf(dialog);
    if (!opener) {
        ShowNotSupported(row->text(0));
        return;
    }
    opener(cct_, this, device);
    // Closes the picker once the chosen dialog's opener has returned.
    accept();
}

} // namespace tellaro
