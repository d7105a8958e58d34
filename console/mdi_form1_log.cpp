// The packet log switch: one menu item turns the log window's list and the
// log file on and off together, and the choice survives a restart.
#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>

#include "cctalk/constants.h"
#include "cctalk/conversions.h"
#include "mdi_form1.h"
#include "ui/qt_adapters.h"

namespace tellaro {
namespace {

constexpr std::string_view kSection = "Startup";
constexpr std::string_view kPathKey = "LOGFILEPATH";
constexpr std::string_view kEnabledKey = "LOGEN";

// A flag is stored as "True" or "False"; a number reads as true when not 0.
bool FlagFromText(const std::string& text) {
    if (QString::fromStdString(text).trimmed().compare("true", Qt::CaseInsensitive) == 0)
        return true;
    return LeadingNumber(text) != 0;
}

std::string FlagText(bool flag) { return flag ? "True" : "False"; }

// A file that can be appended to: an existing regular file that may be
// written, or a new one in a folder that may be written.
bool LogFileWritable(const QString& path) {
    const QFileInfo file(path);
    if (file.exists()) return file.isFile() && file.isWritable();
    const QFileInfo folder(file.absolutePath());
    return folder.isDir() && folder.isWritable();
}

} // namespace

std::string MDIForm1::LogSetting(std::string_view key, std::string_view fallback) {
    return cct_.env.settings->GetSetting(programFolder_, kSection, key, fallback);
}

void MDIForm1::SaveLogSetting(std::string_view key, std::string_view value) {
    cct_.env.settings->SaveSetting(programFolder_, kSection, key, value);
}

std::string MDIForm1::DefaultLogPath() const { return programFolder_ + "/cctLog.txt"; }

void MDIForm1::ReadLogSettings() {
    cct_.LogFilePath = LogSetting(kPathKey, DefaultLogPath());
    cct_.LogEnabled = FlagFromText(LogSetting(kEnabledKey, FlagText(false)));
    mnuLogEnable_->setChecked(cct_.LogEnabled);
    cct_.PacketLogOn = cct_.LogEnabled;
    cct_.SingleCurrency = LeadingNumber(cct_.env.settings->GetSetting(
                              kProductName, kSection, "CC2SingleCurrency", "0")) > 0;
    ShowLogState();
}

void MDIForm1::ShowLogState() {
    const QString path = ToQString(cct_.LogFilePath);
    if (!cct_.LogEnabled)
        logPanel_->setText("Log file not active");
    else if (logFileFailed_ || !LogFileWritable(path))
        logPanel_->setText("Log file cannot be written at " + path);
    else
        logPanel_->setText("Log file active at " + path);
}

void MDIForm1::LogFileWritten(bool written) {
    if (written != logFileFailed_) return;
    logFileFailed_ = !written;
    ShowLogState();
}

// `checked` is the item's new state: the click has already moved the mark.
void MDIForm1::mnuLogEnable_Click(bool checked) {
    if (checked) {
        cmnDlg1_->setWindowTitle("Set cctalk log file path");
        cmnDlg1_->setNameFilter("ccTalk log *.txt (*.txt)");
        cmnDlg1_->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
        // The file is appended to, so an existing one is as good as a new one.
        cmnDlg1_->setAcceptMode(QFileDialog::AcceptSave);
        cmnDlg1_->setFileMode(QFileDialog::AnyFile);
        if (cmnDlg1_->exec() == QDialog::Accepted && !cmnDlg1_->selectedFiles().isEmpty()) {
            cct_.LogFilePath = cmnDlg1_->selectedFiles().constFirst().toStdString();
            SaveLogSetting(kPathKey, cct_.LogFilePath);
        }
        // A cancel keeps the path stored before.
        cct_.LogFilePath = LogSetting(kPathKey, DefaultLogPath());
        cct_.LogEnabled = true;
        SaveLogSetting(kEnabledKey, FlagText(true));
        cct_.PacketLogOn = true;
    }
    cct_.LogEnabled = mnuLogEnable_->isChecked();
    cct_.PacketLogOn = cct_.LogEnabled;
    SaveLogSetting(kEnabledKey, FlagText(cct_.LogEnabled));
    logFileFailed_ = false; // the path is judged afresh
    ShowLogState();
}

} // namespace tellaro
