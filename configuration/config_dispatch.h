// Which configuration dialog suits a device row of the device picker, and the
// dialogs this program has. A kind of dialog without an opener is reported
// as not supported; a new dialog is one opener more in the table of openers.
#pragma once

#include <QWidget>
#include <string_view>

#include "cctalk/state.h"

namespace tellaro {

enum class ConfigDialog {
    NotSupported,
    HopperChannelOptions,
    KavelOptions,
    ConfigurationOptions,
    // The BNV code dialog of the device at address 40 on interface CC1; the
    // picker looks for that device first.
    BnvCodeChange,
    InterfaceSelection,
};

// The dialog for mode "Config" or "Interface" (any other text counts as
// "Interface"), the row's kind in upper case and its product code as stored.
ConfigDialog DialogFor(std::string_view mode, std::string_view kindUpper,
                       std::string_view productCode);

// Shows one dialog modally for a device (index into Devices), over `parent`.
using DialogOpener = void (*)(Cct& cct, QWidget* parent, int16_t deviceIndex);

// The opener of `dialog`, or null when this program has none.
DialogOpener OpenerOf(ConfigDialog dialog);

} // namespace tellaro
