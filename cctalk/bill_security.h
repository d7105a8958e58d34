// A bill validator's payout security level and keys from the settings, and
// the value codes of coin and bill ids.
#pragma once

#include <string_view>

#include "state.h"

namespace tellaro {

// Level, BNV code and DES key from the settings kept under the value of the
// device's first programmed position (fixed keys for product "KV1").
void LoadDeviceSecurity(Cct& cct, DeviceRecord& dev);

// The value of the code in characters 3 to 5 of a coin id ("EU100A": 100).
double CoinValueFromCode(std::string_view id);
// The value of the code in characters 3 to 6 of a bill id ("EU0005A": 5).
double BillValueFromCode(std::string_view id);

} // namespace tellaro
