#include <gtest/gtest.h>

#include <QSettings>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "platform/settings/installation_defaults.h"
#include "platform/settings/settings_store.h"

namespace tellaro {
namespace {

namespace fs = std::filesystem;

struct SettingsTest : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("tellaro-settings-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string IniText() {
        std::ifstream f(dir / "settings.ini");
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

TEST_F(SettingsTest, SectionNamesIgnoreCase) {
    IniSettingsStore store(dir);
    store.SaveSetting("Tellaro", "StartUp", "PAYENC", "2");
    EXPECT_EQ(store.GetSetting("Tellaro", "Startup", "PAYENC", "0"), "2");
    store.SaveSetting("Tellaro", "STARTUP", "PAYENC", "16");
    EXPECT_EQ(store.GetSetting("Tellaro", "startup", "PAYENC", "0"), "16");
    EXPECT_EQ(store.GetSetting("Tellaro", "Startup", "OHENC", "0"), "0") << "missing: default";
    EXPECT_EQ(store.GetSetting("Other", "Startup", "PAYENC", "x"), "x") << "per application";
}

TEST_F(SettingsTest, FolderPathsAreApplicationNames) {
    IniSettingsStore store(dir);
    store.SaveSetting("/opt/tellaro/bin", "Startup", "LOGEN", "True");
    store.SaveSetting("/opt/tellaro", "Startup", "LOGEN", "False");
    EXPECT_EQ(store.GetSetting("/opt/tellaro/bin", "Startup", "LOGEN", ""), "True");
    EXPECT_EQ(store.GetSetting("/opt/tellaro", "Startup", "LOGEN", ""), "False");
    IniSettingsStore reopened(dir);
    EXPECT_EQ(reopened.GetSetting("/opt/tellaro/bin", "Startup", "LOGEN", ""), "True");
}

TEST_F(SettingsTest, KeysAndPinsNeverReachTheFileInTheClear) {
    struct Row {
        const char* section;
        const char* key;
        const char* value;
    } rows[] = {
        {"Startup", "BKEY", "A1B2C3"},
        {"Startup", "DKEY", "0011223344556677"},
        {"Startup", "DESKV1", "8899AABBCCDDEEFF"},
        {"StartUp", "PKEY123456", "DEADBEEF"},
        {"Startup", "BNV500", "F0E1D2"},
        {"Startup", "DES500", "0F1E2D3C4B5A6978"},
    };
    {
        IniSettingsStore store(dir);
        for (const Row& r : rows) store.SaveSetting("Tellaro", r.section, r.key, r.value);
        store.SaveSetting("Tellaro", "Startup", "PAYENC", "2");
    }
    const std::string ini = IniText();
    for (const Row& r : rows) EXPECT_EQ(ini.find(r.value), std::string::npos) << r.key;
    EXPECT_NE(ini.find("PAYENC=2"), std::string::npos) << "other settings stay readable";

    IniSettingsStore reopened(dir);
    for (const Row& r : rows)
        EXPECT_EQ(reopened.GetSetting("Tellaro", r.section, r.key, ""), r.value);

    struct stat st {};
    ASSERT_EQ(stat((dir / "settings.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the key file is the user's alone";
}

TEST_F(SettingsTest, UnprotectedKeyIsReadAndProtectedAtItsNextWrite) {
    {
        QSettings ini(QString::fromStdString((dir / "settings.ini").string()),
                      QSettings::IniFormat);
        ini.setValue("Tellaro/Startup/BKEY", "654321");
        ini.setValue("Tellaro/Startup/PAYENC", "0");
    }
    IniSettingsStore store(dir);
    EXPECT_EQ(store.GetSetting("Tellaro", "Startup", "BKEY", "000000"), "654321");
    store.SaveSetting("Tellaro", "Startup", "PAYENC", "1");
    EXPECT_NE(IniText().find("654321"), std::string::npos) << "untouched until written";

    store.SaveSetting("Tellaro", "Startup", "BKEY", "654321");
    EXPECT_EQ(IniText().find("654321"), std::string::npos);
    EXPECT_EQ(store.GetSetting("Tellaro", "Startup", "BKEY", "000000"), "654321");
}

TEST_F(SettingsTest, ValueSealedUnderAnotherKeyIsAsGoodAsMissing) {
    {
        IniSettingsStore store(dir);
        store.SaveSetting("Tellaro", "Startup", "DKEY", "0011223344556677");
    }
    fs::remove(dir / "settings.key");
    IniSettingsStore store(dir);
    store.SaveSetting("Tellaro", "Startup", "BKEY", "111111"); // makes a new key
    EXPECT_EQ(store.GetSetting("Tellaro", "Startup", "DKEY", "default"), "default");
    EXPECT_EQ(store.GetSetting("Tellaro", "Startup", "BKEY", ""), "111111");
}

TEST_F(SettingsTest, InstallationDefaultsComeFromTheConfigurationFile) {
    const fs::path file = dir / "tellaro.conf";
    std::ofstream(file) << "[Defaults]\nBnvCode=123456\nDesKey=0123456789ABCDEF\nPin=00000000\n";
    const InstallationDefaults d = LoadInstallationDefaults(file);
    EXPECT_EQ(d.bnvCode, "123456");
    EXPECT_EQ(d.desKey, "0123456789ABCDEF");
    EXPECT_EQ(d.pin, "00000000");
    const InstallationDefaults none = LoadInstallationDefaults(dir / "missing.conf");
    EXPECT_TRUE(none.bnvCode.empty() && none.desKey.empty() && none.pin.empty());
}

TEST(SecretKeyTest, Table) {
    for (const char* k : {"BKEY", "DKEY", "DESKV1", "PKEY1", "BNV500", "DES0", "bkey"})
        EXPECT_TRUE(IniSettingsStore::IsSecretKey(k)) << k;
    for (const char* k : {"PAYENC", "OHENC", "SECKV1", "SEC500", "LOGEN", "LOGFILEPATH",
                          "CC2SingleCurrency", "ENCLEVEL"})
        EXPECT_FALSE(IniSettingsStore::IsSecretKey(k)) << k;
}

} // namespace
} // namespace tellaro
