// The raw command console: any command of the command file of one interface,
// byte by byte, to one device, sent straight to the link library with the
// dialog's BNV and checksum choices for that send only; the exchange goes to
// the dialog's own list in the packet log's form. It sends only while the
// system is halted: a packet between the ticks of a run would cut into them.
#pragma once

#include <QDialog>
#include <array>
#include <memory>
#include <string>

#include "cctalk/state.h"
#include "console/command_file.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tellaro {

class QtLogList;

class frmCommands : public QDialog {
    Q_OBJECT
public:
    static constexpr int kBoxes = 1 + kMaxDataBytes; // the header's and the data bytes'

    // `folder` holds the command files; `commands` is the table every
    // opening refills.
    frmCommands(Cct& cct, CommandTable& commands, std::string folder, QWidget* parent = nullptr);
    ~frmCommands() override;

    // The device the dialog addresses (an index in Devices) and the interface
    // whose command file it offers. Called before Load.
    void InitialiseData(int16_t deviceIndex, std::string interfaceName);
    // The caption, the command list from the file, the device's switches.
    void Load();
    // Loads the command table from the interface's file; false (and the
    // operator told why) when there is none to load.
    bool LoadCommandFile();

private:
    void BuildControls();
    void ConnectSignals();
    DeviceRecord* Device();
    void HideBoxes();
    // The command the operator picked, or null.
    QTreeWidgetItem* Picked() const;
    void lv1_Click(QTreeWidgetItem* item);
    void Command1_Click();

    Cct& cct_;
    CommandTable& commands_;
    const std::string folder_;
    int16_t deviceIndex_ = -1;
    std::string interfaceName_;

    QTreeWidget* lv1_ = nullptr;
    std::array<QLineEdit*, kBoxes> txtCmd_{};
    QCheckBox* chkBNV_ = nullptr;
    std::array<QRadioButton*, 2> opChk_{};
    QListWidget* List1_ = nullptr;
    QPushButton* Command1_ = nullptr;
    std::unique_ptr<QtLogList> log_;
};

// A byte box's text as a byte: digits only (blanks around them allowed),
// a whole number from 0 to 255; none for anything else.
std::optional<uint8_t> ByteFromBox(std::string_view text);

} // namespace tellaro
