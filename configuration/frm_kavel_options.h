// The options of a Kavel note module, reached as a bill validator on
// interface CC5 (a column for the module and two hopper columns) or as a
// payout on interface CC1 (one hopper column): the note channel it stores
// for payout and, per hopper, its address, coin value, payout security
// level, checksum type and BNV encryption. Cells change by clicks; Set
// Changes writes the options with one command.
#pragma once

#include <QDialog>
#include <array>

#include "cctalk/config_commands.h"
#include "cctalk/encryption_keys.h"

class QAction;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tellaro {

class frmKavelOptions : public QDialog {
    Q_OBJECT
public:
    explicit frmKavelOptions(Cct& cct, QWidget* parent = nullptr);

    // The device of the row the operator picked: edited when it is itself
    // a Kavel unit (a bill validator on CC5, a payout on CC1); else the
    // first such device of the table.
    void SetPickedDevice(int16_t deviceIndex) { picked_ = deviceIndex; }
    // Finds the device, reads its options and encryption support and fills
    // the list; the list stays empty when no device is found or read. True
    // when the opener (the device picker) is to close: not with an empty
    // device table nor when the read failed.
    bool Load();

    // A click released over the list at `pos` (viewport coordinates).
    void lv1_MouseUp(Qt::MouseButton button, const QPoint& pos);
    void mnuChval_Click(int index);
    void bttSetChanges_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const DeviceRecord* BillValidator() const;
    bool IsKavelUnit(const DeviceRecord& d) const;
    // The device whose channel ids name the stored note: the edited
    // validator on CC5, the first bill validator on CC1.
    const DeviceRecord* NoteSource() const;
    void FillCC5();
    void FillCC1();
    void AddRow(const QString& name, const QStringList& cells);
    QTreeWidgetItem* Row(const QString& name) const;
    QString NoteText(uint8_t noteStored) const;
    void ReadNoteStored();
    // Column `column` into hopper `h`; false (after a message) for an
    // address the hopper cannot take, when the column is `sent`.
    bool ReadHopper(int column, KavelHopperOptions& h, bool withValue, bool sent);
    void ShowNoteChoices(const QPoint& globalPos);

    static constexpr int kChoices = 16;

    Cct& cct_;
    int16_t picked_ = -1;
    int16_t deviceIndex_ = -1;
    int16_t billValidatorIndex_ = -1;
    QString interface_;
    KavelOptions options_;
    EncryptionSupport support_;
    QTreeWidget* lv1_;
    QPushButton* bttSetChanges_;
    QPushButton* bttnCancel_;
    QMenu* mnuOptions_;
    std::array<QAction*, kChoices> mnuChval_{};
};

// Opens the Kavel options from a device row.
void OpenKavelOptions(Cct& cct, QWidget* parent, int16_t deviceIndex);

} // namespace tellaro
