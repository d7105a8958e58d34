/*
 * Runs each known-answer set from des_kat::allSets() as one parameterised suite. Every row's
 * plaintext is enciphered and its ciphertext deciphered, each through des_test's helpers on a
 * fresh record.
 */
#include "des_known_answers.h"
#include "des_test_util.h"

#include <gtest/gtest.h>

namespace des_kat {
// gtest finds this overload by argument-dependent lookup when it prints a parameter, so failures
// name the set instead of dumping its bytes.
void PrintTo(const KnownAnswerSet& set, std::ostream* os) { *os << set.name; }
} // namespace des_kat

namespace {

using des_kat::KnownAnswerSet;
using des_test::hex;

class KnownAnswers : public ::testing::TestWithParam<KnownAnswerSet> {};

TEST_P(KnownAnswers, Enciphers) {
    const auto& rows = GetParam().rows;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i + 1) + ", key " + hex(rows[i].key));
        EXPECT_EQ(hex(des_test::encipher(rows[i].key, rows[i].plain)), hex(rows[i].cipher));
    }
}

TEST_P(KnownAnswers, Deciphers) {
    const auto& rows = GetParam().rows;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i + 1) + ", key " + hex(rows[i].key));
        EXPECT_EQ(hex(des_test::decipher(rows[i].key, rows[i].cipher)), hex(rows[i].plain));
    }
}

// The generator uses each set's name as the test-name suffix. gtest requires these suffixes to be
// unique and to use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Nist, KnownAnswers, ::testing::ValuesIn(des_kat::allSets()),
                         [](const auto& set) { return set.param.name; });

} // namespace
