/*
 * Picks the configuration dialog for a device row by looking up its kind and product code in one
 * of two ordered route tables, chosen by mode. It then maps the chosen dialog kind to the function
 * that opens it. DialogFor returns only the kind, and OpenerOf looks up the opener afterwards, so
 * a kind that has a route but no opener yields null.
 */
#include "config_dispatch.h"

#include "frm_kavel_options.h"
#include "frm_orvex_hopper_options.h"
#include "frm_set_bnv_cct_options.h"
#include "frm_set_device_config_options.h"
#include "frm_set_interface.h"

namespace tellaro {
namespace {

enum class Product { Any, BeginsOC, KV1, KT0730 };

bool Matches(Product p, std::string_view code) {
    switch (p) {
    case Product::Any: return true;
    // substr at position 0 never throws. A code shorter than two characters, or an empty one, is
    // compared whole and fails.
    case Product::BeginsOC: return code.substr(0, 2) == "OC";
    case Product::KV1: return code == "KV1";
    case Product::KT0730: return code == "KT0730";
    }
    // Reached only for a value outside the four enumerators.
    return false;
}

struct Route {
    std::string_view kind; // upper case
    Product product;
    ConfigDialog dialog;
};

// The first matching line decides; a kind with no line is not supported.
constexpr Route kConfigRoutes[] = {
    {"PAYOUT", Product::BeginsOC, ConfigDialog::HopperChannelOptions},
    {"PAYOUT", Product::KV1, ConfigDialog::KavelOptions},
    {"PAYOUT", Product::Any, ConfigDialog::NotSupported},
    {"ORVEX_HOPPER", Product::Any, ConfigDialog::ConfigurationOptions},
    {"ORVEX_PAYOUT", Product::Any, ConfigDialog::ConfigurationOptions},
    {"BILL VALIDATOR", Product::KT0730, ConfigDialog::BnvCodeChange},
    {"BILL VALIDATOR", Product::Any, ConfigDialog::KavelOptions},
};

// Every listed kind opens the interface selection whatever its product code. A kind not listed
// here is not supported.
constexpr Route kInterfaceRoutes[] = {
    {"PAYOUT", Product::Any, ConfigDialog::InterfaceSelection},
    {"ORVEX_HOPPER", Product::Any, ConfigDialog::InterfaceSelection},
    {"BILL VALIDATOR", Product::Any, ConfigDialog::InterfaceSelection},
    {"ORVEX_PAYOUT", Product::Any, ConfigDialog::InterfaceSelection},
};

// N is deduced from the array, so either table can be passed without a size.
template <std::size_t N>
ConfigDialog FirstMatch(const Route (&routes)[N], std::string_view kind, std::string_view code) {
    // Walks the table in order, comparing kind exactly and case-sensitively. For "PAYOUT", the
    // code "OC12" stops at the first line, "KV1" at the second, and any other code at the
    // catch-all NotSupported.
    for (const Route& r : routes)
        if (r.kind == kind && Matches(r.product, code)) return r.dialog;
    return ConfigDialog::NotSupported;
}

struct Opener {
    ConfigDialog dialog;
    DialogOpener open;
};

// The dialogs of this program.
constexpr Opener kOpeners[] = {
    {ConfigDialog::HopperChannelOptions, OpenHopperChannelOptions},
    {ConfigDialog::KavelOptions, OpenKavelOptions},
    {ConfigDialog::ConfigurationOptions, OpenConfigurationOptions},
    {ConfigDialog::BnvCodeChange, OpenBnvCodeChange},
    {ConfigDialog::InterfaceSelection, OpenInterfaceSelection},
};

} // namespace

ConfigDialog DialogFor(std::string_view mode, std::string_view kindUpper,
                       std::string_view productCode) {
    // Only the exact text "Config" selects the configuration routes; "config" or an empty mode
    // falls through to the interface table.
    if (mode == "Config") return FirstMatch(kConfigRoutes, kindUpper, productCode);
    return FirstMatch(kInterfaceRoutes, kindUpper, productCode);
}

DialogOpener OpenerOf(ConfigDialog dialog) {
    // Scans kOpeners in order. NotSupported has no entry, so it gives null like any unlisted kind,
    // and the result must be checked before it is called.
    for (const Opener& o : kOpeners)
        if (o.dialog == dialog) return o.open;
    return nullptr;
}

} // namespace tellaro
