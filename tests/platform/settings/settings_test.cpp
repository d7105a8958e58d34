/*
 * Exercises IniSettingsStore, which keeps settings per application and per case-blind section in
 * settings.ini, seals secret keys and PINs with a key file named settings.key, and passes messages
 * to a SettingsReport callback. It also tests how installation defaults are loaded and how the
 * configuration file is found. The SettingsTest fixture gives each test a fresh temporary folder
 * and reads settings.ini through QSettings, bypassing the store, so a test can plant raw values or
 * check what the store wrote. AsUserThatModesRefuse lets the permission tests run even under root.
 * Tests whose spoiled file may be a FIFO run the store on a detached thread and wait with a
 * timeout.
 */
#include <gtest/gtest.h>

#include <QSettings>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <random>
#include <sodium.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/settings/installation_defaults.h"
#include "platform/settings/settings_store.h"
#include "tests/support/temp_dir.h"

namespace tellaro {
namespace {

namespace fs = std::filesystem;

// Each test gets its own TempDir. `dir` is copied from `folder` while the fixture is built, which
// works only because `folder` is declared first and so is built first.
struct SettingsTest : ::testing::Test {
    test::TempDir folder;
    const fs::path dir = folder.path();
    // The raw text of settings.ini, so tests can search it for a value written in the clear.
    std::string IniText() { return FileText(dir / "settings.ini"); }
    // Reads a file whole, giving an empty string when it cannot be opened. Callers first check for
    // a regular file wherever the path may be a FIFO, since opening one would wait for a writer.
    static std::string FileText(const fs::path& file) {
        std::ifstream f(file);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // The text stored for a key, as the file holds it.
    std::string Stored(const char* key) {
        // Reads the raw stored text, such as a sealed "enc2:..." value, directly from the file. An
        // absent key gives an empty string, because an invalid QVariant converts to "".
        QSettings ini(QString::fromStdString((dir / "settings.ini").string()),
                      QSettings::IniFormat);
        return ini.value(QString("Tellaro/Startup/") + key).toString().toStdString();
    }
    // Plants raw text in the file behind the store's back, for example a cleartext or damaged
    // value. QSettings writes the change out at the latest when `ini` is destroyed at the end of
    // the call.
    void Store(const char* key, const std::string& text) {
        QSettings ini(QString::fromStdString((dir / "settings.ini").string()),
                      QSettings::IniFormat);
        ini.setValue(QString("Tellaro/Startup/") + key, QString::fromStdString(text));
    }
    // Every message a store reports through Recorder, in order. The threaded tests read it only
    // after their future is ready.
    std::vector<std::string> reports;
    // The callback captures `this`, so the fixture must outlive every store that is given it.
    SettingsReport Recorder() {
        return [this](const std::string& m) { reports.push_back(m); };
    }
};

// What `probe` returns when run by a user whom a file's mode can refuse:
// this user, or, for root (who reads any file), "nobody" in a child process,
// its answer coming back through a pipe. Nullopt when no such user can be had.
std::optional<std::string> AsUserThatModesRefuse(const std::function<std::string()>& probe) {
    // A non-root user is already bound by file modes, so the probe runs in this process.
    if (geteuid() != 0) return probe();
    const passwd* nobody = getpwnam("nobody");
    int fds[2];
    // Under root, running as "nobody" needs that account and a pipe. Without them the caller gets
    // nullopt, and its ASSERT explains why.
    if (nobody == nullptr || pipe(fds) != 0) return std::nullopt;
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    // Forking keeps the change of user out of the test process itself.
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        // Supplementary groups and the gid are dropped before the uid, because once the process
        // runs as nobody it may no longer change its groups. Exit status 2 marks a failed drop.
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(2);
        const std::string answer = probe();
        // The answer goes out in one write. A short write exits with status 3, so the parent never
        // takes a truncated answer as whole.
        const bool sent =
            write(fds[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
        _exit(sent ? 0 : 3);
    }
    // The parent closes its write end, so read returns 0 once the child exits and the loop below
    // ends.
    close(fds[1]);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    // A failed fork (child < 0) skips waitpid through short-circuiting. A signal or any nonzero
    // exit also gives nullopt, so a partial answer is dropped.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return std::nullopt;
    return answer;
}

// "alice (uid 1000)" of the user AsUserThatModesRefuse runs as.
std::string RefusedUserName() {
    // Mirrors AsUserThatModesRefuse: "nobody" under root, otherwise the effective user. Gives ""
    // when no account entry is found.
    const passwd* p = geteuid() == 0 ? getpwnam("nobody") : getpwuid(geteuid());
    return p ? std::string(p->pw_name) + " (uid " + std::to_string(p->pw_uid) + ")" : "";
}

// "name (uid N)" of a file's owner. stat follows symbolic links. A uid with no account entry gives
// " (uid N)", and a failed stat gives "".
std::string OwnerName(const fs::path& file) {
    struct stat st {};
    if (stat(file.c_str(), &st) != 0) return "";
    const passwd* p = getpwuid(st.st_uid);
    return std::string(p ? p->pw_name : "") + " (uid " + std::to_string(st.st_uid) + ")";
}

// Sections match whatever their case, a missing key gives the caller's default, and the
// application name keeps values apart.
TEST_F(SettingsTest, SectionNamesIgnoreCase) {
    IniSettingsStore store(dir);
    store.SaveSetting("Tellaro", "StartUp", "PAYENC", "2");
    EXPECT_EQ(store.GetSetting("Tellaro", "Startup", "PAYENC", "0"), "2");
    store.SaveSetting("Tellaro", "STARTUP", "PAYENC", "16");
    EXPECT_EQ(store.GetSetting("Tellaro", "startup", "PAYENC", "0"), "16");
    EXPECT_EQ(store.GetSetting("Tellaro", "Startup", "OHENC", "0"), "0") << "missing: default";
    EXPECT_EQ(store.GetSetting("Other", "Startup", "PAYENC", "x"), "x") << "per application";
}

// Application names may hold slashes. Here one name is a prefix of the other and both still keep
// their own values, even when read back by a second store.
TEST_F(SettingsTest, FolderPathsAreApplicationNames) {
    IniSettingsStore store(dir);
    store.SaveSetting("/opt/tellaro/bin", "Startup", "LOGEN", "True");
    store.SaveSetting("/opt/tellaro", "Startup", "LOGEN", "False");
    EXPECT_EQ(store.GetSetting("/opt/tellaro/bin", "Startup", "LOGEN", ""), "True");
    EXPECT_EQ(store.GetSetting("/opt/tellaro", "Startup", "LOGEN", ""), "False");
    IniSettingsStore reopened(dir);
    EXPECT_EQ(reopened.GetSetting("/opt/tellaro/bin", "Startup", "LOGEN", ""), "True");
}

// Covers each secret name form, including numbered ones and a section spelled "StartUp". The
// closing brace destroys the store before the raw text is read.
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
    // No secret value appears anywhere in the raw text, while PAYENC stays plain, so only secret
    // names are sealed.
    const std::string ini = IniText();
    for (const Row& r : rows) EXPECT_EQ(ini.find(r.value), std::string::npos) << r.key;
    EXPECT_NE(ini.find("PAYENC=2"), std::string::npos) << "other settings stay readable";

    // A fresh store opens the sealed values with the same key file.
    IniSettingsStore reopened(dir);
    for (const Row& r : rows)
        EXPECT_EQ(reopened.GetSetting("Tellaro", r.section, r.key, ""), r.value);

    struct stat st {};
    ASSERT_EQ(stat((dir / "settings.key").c_str(), &st), 0);
    // Only the permission bits are compared, and they must be exactly owner read and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the key file is the user's alone";
}

// The cleartext BKEY is planted directly, as a file written before sealing existed would hold it.
TEST_F(SettingsTest, UnprotectedKeyIsReadAndProtectedAtItsNextWrite) {
    {
        QSettings ini(QString::fromStdString((dir / "settings.ini").string()),
                      QSettings::IniFormat);
        ini.setValue("Tellaro/Startup/BKEY", "654321");
        ini.setValue("Tellaro/Startup/PAYENC", "0");
    }
    IniSettingsStore store(dir);
    EXPECT_EQ(store.GetSetting("Tellaro", "Startup", "BKEY", "000000"), "654321");
    // Saving a different key rewrites the file but leaves BKEY's cleartext as it was. Only writing
    // BKEY itself seals it.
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
    // Removing the key file leaves DKEY sealed under a key that no longer exists.
    fs::remove(dir / "settings.key");
    IniSettingsStore store(dir);
    store.SaveSetting("Tellaro", "Startup", "BKEY", "111111"); // makes a new key
    // The first secret save created a new key. DKEY does not open under it, so the default comes
    // back as if DKEY were missing.
    EXPECT_EQ(store.GetSetting("Tellaro", "Startup", "DKEY", "default"), "default");
    EXPECT_EQ(store.GetSetting("Tellaro", "Startup", "BKEY", ""), "111111");
}

// Each way the key file can be unfit: the stored keys are not used, nothing
// is sealed under it, the file itself is left alone, and the operator is told
// once what is wrong and what to do.
TEST_F(SettingsTest, UnfitKeyFileIsReportedOnceAndNeverUsed) {
    const fs::path keyFile = dir / "settings.key";
    // XORs the last byte with 1. The size stays the same, so only a check of the key's content can
    // catch it.
    auto flipLastByte = [&] {
        std::fstream f(keyFile, std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(-1, std::ios::end);
        const char c = static_cast<char>(f.get() ^ 1);
        f.seekp(-1, std::ios::end);
        f.put(c);
    };
    // Moves the real key to aside.key before making the replacement, and returns that path so the
    // symlink row can point at a good key. That way the link itself is the only thing wrong.
    auto replaceWith = [&](const std::function<void()>& make) {
        const fs::path aside = dir / "aside.key";
        fs::rename(keyFile, aside);
        make();
        return aside;
    };
    const struct {
        const char* form;
        std::function<void()> spoil;
        const char* fault;
        const char* mend;
    } rows[] = {
        {"damaged", flipLastByte, "is damaged", "Move it aside"},
        {"of the wrong size",
         [&] {
             // "short" is 5 bytes, which gives "(5 bytes)" in the expected fault. Mode 0600 is set
             // so that size is the only thing wrong.
             replaceWith([&] { std::ofstream(keyFile) << "short"; });
             fs::permissions(keyFile, fs::perms::owner_read | fs::perms::owner_write);
         },
         "has the wrong size (5 bytes)", "Move it aside"},
        {"a folder", [&] { replaceWith([&] { fs::create_directory(keyFile); }); },
         "is not a regular file", "Move it aside"},
        {"a symbolic link",
         [&] {
             const fs::path aside = replaceWith([] {});
             fs::create_symlink(aside, keyFile);
         },
         "is a symbolic link", "Move it aside"},
        {"readable by others",
         [&] { fs::permissions(keyFile, fs::perms::group_read, fs::perm_options::add); },
         "can be read or changed by other users", "chmod 600"},
        {"a FIFO", [&] { replaceWith([&] { ASSERT_EQ(mkfifo(keyFile.c_str(), 0600), 0); }); },
         "is not a regular file", "Move it aside"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.form);
        // Each row starts from an empty folder and an empty report list.
        fs::remove_all(dir);
        fs::create_directories(dir);
        reports.clear();
        // This store has no recorder. It seals DKEY under a fit key before the row spoils that
        // key.
        ASSERT_TRUE(
            IniSettingsStore(dir).SaveSetting("Tellaro", "Startup", "DKEY", "0011223344556677"));
        row.spoil();
        // The sealed text is taken after spoiling, so the store's later calls can be checked for
        // writing nothing over it.
        const std::string sealed = Stored("DKEY");
        // symlink_status does not follow the link. A link, folder or FIFO gives "", which skips
        // the content check below.
        const std::string keyBefore =
            fs::is_regular_file(fs::symlink_status(keyFile)) ? FileText(keyFile) : "";

        // Off the test's thread: a key file that blocks would hang it.
        auto done = std::make_shared<std::promise<std::string>>();
        // The promise is shared, so it stays alive inside the detached thread even if the wait
        // times out and the test moves on.
        std::thread([this, done] {
            IniSettingsStore store(dir, Recorder());
            std::string seen = store.GetSetting("Tellaro", "Startup", "DKEY", "default");
            // Each result is appended, so one string records the outcomes of five calls in order.
            seen += store.SaveSetting("Tellaro", "Startup", "BKEY", "A1B2C3") ? "|saved" : "|kept";
            seen += store.SaveSetting("Tellaro", "Startup", "DKEY", "8899AABBCCDDEEFF") ? "|saved"
                                                                                        : "|kept";
            seen += "|" + store.GetSetting("Tellaro", "StartUp", "PKEY7", "pin");
            seen += store.SaveSetting("Tellaro", "Startup", "PAYENC", "2") ? "|saved" : "|kept";
            done->set_value(seen);
        }).detach();
        auto seen = done->get_future();
        ASSERT_EQ(seen.wait_for(std::chrono::seconds(20)), std::future_status::ready)
            << "the key file blocked the store";
        // DKEY falls back to "default", both secret saves are refused, PKEY7 gives its default
        // "pin", and only PAYENC is saved.
        EXPECT_EQ(seen.get(), "default|kept|kept|pin|saved")
            << "keys neither read nor sealed; other settings still kept";
        EXPECT_EQ(Stored("DKEY"), sealed) << "nothing written under the key";
        EXPECT_EQ(Stored("BKEY"), "");
        EXPECT_EQ(Stored("PAYENC"), "2");
        if (!keyBefore.empty()) {
            EXPECT_EQ(FileText(keyFile), keyBefore) << "key file untouched";
        }
        // One report for the whole sequence, not one per call that touched the key.
        ASSERT_EQ(reports.size(), 1u) << "told once";
        EXPECT_NE(reports[0].find(keyFile.string() + " " + row.fault), std::string::npos)
            << reports[0];
        EXPECT_NE(reports[0].find(row.mend), std::string::npos) << reports[0];
    }
}

// A stored value that does not open is never used in silence: it is reported
// once, the default stands in for it, and a new value replaces it.
TEST_F(SettingsTest, SealedValueThatDoesNotOpenIsReportedOnceAndReplaceable) {
    // Swaps the middle character between 'A' and 'B'. For "abcde", index 2 turns 'c' into 'A'.
    // Length and base64 alphabet are kept, so only the authentication check can reject it.
    auto tamper = [](std::string s) {
        s[s.size() / 2] = s[s.size() / 2] == 'A' ? 'B' : 'A';
        return s;
    };
    const struct {
        const char* what;
        std::function<std::string(SettingsTest&)> stored;
    } rows[] = {
        {"nothing after the prefix", [](SettingsTest&) { return "enc1:"; }},
        {"nothing after the new prefix", [](SettingsTest&) { return "enc2:"; }},
        {"no base64", [](SettingsTest&) { return "enc2:not base64!"; }},
        {"too short to hold a nonce", [](SettingsTest&) { return "enc1:AAAA"; }},
        {"one character changed", [&](SettingsTest& t) { return tamper(t.Stored("DKEY")); }},
        {"cut short", [](SettingsTest& t) { return t.Stored("DKEY").substr(0, 40); }},
        {"the DES key's value", [](SettingsTest& t) { return t.Stored("DKEY"); }},
        {"a channel's BNV code", [](SettingsTest& t) { return t.Stored("BNV500"); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        reports.clear();
        {
            IniSettingsStore store(dir);
            ASSERT_TRUE(store.SaveSetting("Tellaro", "Startup", "DKEY", "0011223344556677"));
            ASSERT_TRUE(store.SaveSetting("Tellaro", "Startup", "BNV500", "F0E1D2"));
        }
        // The bad value is planted after the first store is gone, so the new store reads it from
        // disk.
        Store("BKEY", row.stored(*this));
        IniSettingsStore store(dir, Recorder());
        // The value is read twice: both reads give the default, and only one report is expected.
        EXPECT_EQ(store.GetSetting("Tellaro", "Startup", "BKEY", "123456"), "123456");
        EXPECT_EQ(store.GetSetting("Tellaro", "Startup", "BKEY", "123456"), "123456");
        // The fault stays with BKEY; DKEY under the same key file still opens.
        EXPECT_EQ(store.GetSetting("Tellaro", "Startup", "DKEY", ""), "0011223344556677");
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find("BKEY"), std::string::npos) << reports[0];
        EXPECT_NE(reports[0].find("Enter it again"), std::string::npos) << reports[0];

        // A new save replaces the bad value and adds no report.
        EXPECT_TRUE(store.SaveSetting("Tellaro", "Startup", "BKEY", "A1B2C3"));
        EXPECT_EQ(store.GetSetting("Tellaro", "Startup", "BKEY", "123456"), "A1B2C3");
        EXPECT_EQ(reports.size(), 1u);
    }
}

// Values sealed the earlier way (no name bound, a key file of the key alone)
// are still read, and written the new way.
TEST_F(SettingsTest, ValueSealedTheEarlierWayIsReadAndResealedAtItsNextWrite) {
    // Builds a value sealed the earlier way by hand. The key file holds only
    // crypto_secretbox_KEYBYTES random bytes with mode 0600, and the value is a random nonce
    // followed by secretbox's MAC and ciphertext. sodium_init returns -1 only on failure.
    ASSERT_GE(sodium_init(), 0);
    unsigned char key[crypto_secretbox_KEYBYTES];
    randombytes_buf(key, sizeof key);
    std::ofstream(dir / "settings.key", std::ios::binary)
        .write(reinterpret_cast<const char*>(key), sizeof key);
    fs::permissions(dir / "settings.key", fs::perms::owner_read | fs::perms::owner_write);
    const std::string plain = "0011223344556677";
    // Nonce, MAC and the 16 plaintext bytes.
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                   plain.size());
    randombytes_buf(box.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                          box.data(), key);
    // ENCODED_LEN counts the terminating NUL, so `text` ends in one. Below, c_str() cuts it off
    // before the "enc1:" prefix is added.
    std::string text(sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), box.data(), box.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    Store("DKEY", "enc1:" + std::string(text.c_str()));

    IniSettingsStore store(dir, Recorder());
    EXPECT_EQ(store.GetSetting("Tellaro", "Startup", "DKEY", ""), plain);
    // Saving under "StartUp" rewrites the value in the "enc2:" form.
    ASSERT_TRUE(store.SaveSetting("Tellaro", "StartUp", "DKEY", plain));
    EXPECT_TRUE(Stored("DKEY").starts_with("enc2:")) << Stored("DKEY");
    EXPECT_EQ(store.GetSetting("Tellaro", "STARTUP", "DKEY", ""), plain)
        << "bound to the section whatever its case";
    // The key file keeps its size, so it is not replaced by one of another form.
    EXPECT_EQ(FileText(dir / "settings.key").size(), sizeof key) << "the key file is kept";
    // Reading the earlier form is no fault and reports nothing.
    EXPECT_TRUE(reports.empty());
}

// Writes of files past `bytes` fail while it lives, as on a full disk, for
// root too.
class FileSizeLimit {
public:
    // Ignoring SIGXFSZ makes writes past the limit fail with EFBIG ("File too large") instead of
    // killing the process. Only the soft limit is lowered, and the hard limit is kept, so the
    // destructor can raise it back even without privilege.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        handler_ = signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, saved_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the limit first, then the earlier handler.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, handler_);
    }
    // Copying is deleted so the saved limit and handler are restored exactly once.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    sighandler_t handler_ = SIG_DFL;
};

// A save that is not kept says so, and the value does not seem to stay.
TEST_F(SettingsTest, SettingsFileThatCannotBeWrittenIsReported) {
    // One plain setting and one sealed secret, so both write paths are tested.
    const struct {
        const char* what;
        const char* key;
        const char* stored;
    } rows[] = {{"PAYENC", "PAYENC", "2"}, {"a key", "BKEY", "000000"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        reports.clear();
        IniSettingsStore store(dir, Recorder());
        // Saved before the limit, giving a known good value and file.
        ASSERT_TRUE(store.SaveSetting("Tellaro", "Startup", row.key, row.stored));
        const std::string before = IniText();
        {
            const FileSizeLimit full(16);
            // A refused save returns false, and GetSetting still gives the value on disk, so the
            // refused value was not kept in memory either.
            EXPECT_FALSE(store.SaveSetting("Tellaro", "Startup", row.key, "654321"));
            EXPECT_EQ(store.GetSetting("Tellaro", "Startup", row.key, "none"), row.stored);
            EXPECT_FALSE(store.SaveSetting("Tellaro", "Startup", row.key, "123456"));
        }
        // A failed save leaves the file exactly as it was.
        EXPECT_EQ(IniText(), before);
        // Two refused saves, one report.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find((dir / "settings.ini").string() + " cannot be written"),
                  std::string::npos)
            << reports[0];

        // Once the limit is lifted, the same store writes again without being rebuilt.
        EXPECT_TRUE(store.SaveSetting("Tellaro", "Startup", row.key, "123456"))
            << "kept once the file can be written";
        EXPECT_EQ(store.GetSetting("Tellaro", "Startup", row.key, "none"), "123456");
    }
}

// A key that cannot be written (here: the disk is full) leaves no file to
// move aside; the operator is told to make room.
TEST_F(SettingsTest, KeyFileThatCannotBeWrittenIsToldWhatToMend) {
    // This store has no key file yet, so the first secret save must create one, and under the
    // limit that write fails.
    IniSettingsStore store(dir, Recorder());
    {
        const FileSizeLimit full(16);
        EXPECT_FALSE(store.SaveSetting("Tellaro", "Startup", "BKEY", "A1B2C3"));
    }
    // The failed write leaves no partial key file behind.
    EXPECT_FALSE(fs::exists(dir / "settings.key"));
    ASSERT_EQ(reports.size(), 1u);
    // The error text is strerror of EFBIG, and the advice is to make room because there is no file
    // to move aside.
    EXPECT_EQ(reports[0], "The settings key file " + (dir / "settings.key").string() +
                              " cannot be written: File too large. Stored keys and PINs are not "
                              "used and none is saved until it is mended. Make sure its folder is "
                              "one you may write to, on a disk with room to spare.");
}

// A settings file that cannot be read whole is told at once, nothing of it
// is used, and it is never written over: saves are refused, and that told
// once, until it is moved aside.
TEST_F(SettingsTest, UnreadableOrDamagedSettingsFileIsToldAndNeverWrittenOver) {
    const fs::path ini = dir / "settings.ini";
    const struct {
        const char* form;
        std::function<void()> spoil;
        const char* fault;
    } rows[] = {
        {"4 KB of random bytes after its settings",
         [&] {
             // Seed 7 gives the same noise on every run, so any failure can be repeated.
             std::mt19937 bytes(7);
             std::string noise(4096, '\0');
             for (char& c : noise) c = static_cast<char>(bytes());
             std::ofstream(ini, std::ios::app | std::ios::binary) << noise;
         },
         "is damaged: it holds lines that are no settings"},
        {"a folder",
         [&] {
             fs::remove(ini);
             fs::create_directory(ini);
         },
         "cannot be read: it is a folder"},
        {"a FIFO",
         [&] {
             fs::remove(ini);
             ASSERT_EQ(mkfifo(ini.c_str(), 0600), 0);
         },
         "cannot be read: it is a FIFO"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.form);
        fs::remove_all(dir);
        fs::create_directories(dir);
        reports.clear();
        {
            IniSettingsStore store(dir);
            ASSERT_TRUE(store.SaveSetting("Tellaro", "Startup", "PAYENC", "2"));
            ASSERT_TRUE(store.SaveSetting("Tellaro", "Startup", "DKEY", "0011223344556677"));
        }
        row.spoil();
        // Only a regular file has content to compare; a folder or FIFO gives "".
        const std::string before = fs::is_regular_file(ini) ? FileText(ini) : "";

        // Off the test's thread: a settings file that blocks would hang it.
        auto done = std::make_shared<std::promise<std::string>>();
        std::thread([this, done] {
            IniSettingsStore store(dir, Recorder());
            // PAYENC was stored as 2, yet the default "0" comes back, because nothing of a damaged
            // file is used.
            std::string seen = store.GetSetting("Tellaro", "Startup", "PAYENC", "0");
            seen += "|" + store.GetSetting("Tellaro", "Startup", "DKEY", "default");
            // PAYENC is saved twice, to show that the second refusal is not reported again.
            for (const char* key : {"PAYENC", "BKEY", "PAYENC"})
                seen += store.SaveSetting("Tellaro", "Startup", key, "16") ? "|saved" : "|kept";
            done->set_value(seen);
        }).detach();
        auto seen = done->get_future();
        ASSERT_EQ(seen.wait_for(std::chrono::seconds(20)), std::future_status::ready)
            << "the settings file blocked the store";
        EXPECT_EQ(seen.get(), "0|default|kept|kept|kept") << "defaults, and nothing saved";
        // One report when the store is built and one at the first refused save.
        ASSERT_EQ(reports.size(), 2u) << "told at start and at the first save";
        // rfind with position 0 succeeds only at the start, which makes it a starts-with test.
        EXPECT_EQ(reports[0].rfind("The settings file " + ini.string() + " " + row.fault +
                                       ". The console runs on the default settings",
                                   0),
                  0u)
            << reports[0];
        EXPECT_NE(reports[1].find(ini.string() + " " + row.fault + ", and is not written over"),
                  std::string::npos)
            << reports[1];
        if (!before.empty()) {
            EXPECT_EQ(FileText(ini), before) << "not written over";
        }

        // With the damaged file moved aside, a new store starts a fresh file and reports nothing.
        fs::rename(ini, dir / "aside");
        IniSettingsStore store(dir, Recorder());
        EXPECT_TRUE(store.SaveSetting("Tellaro", "Startup", "PAYENC", "16"));
        EXPECT_EQ(store.GetSetting("Tellaro", "Startup", "PAYENC", "0"), "16");
        EXPECT_EQ(reports.size(), 2u) << "a fresh file is no fault";
        if (!before.empty()) {
            EXPECT_EQ(FileText(dir / "aside"), before);
        }
    }
}

// A file of mode 0000 cannot be read by its user, as root reads any file.
TEST_F(SettingsTest, SettingsFileOfMode000IsToldAndNeverWrittenOver) {
    const fs::path ini = dir / "settings.ini";
    ASSERT_TRUE(IniSettingsStore(dir).SaveSetting("Tellaro", "Startup", "PAYENC", "2"));
    const std::string before = FileText(ini);
    // The folder is opened to others so the refused user can reach the file, leaving the file's
    // own mode 0000 as the only refusal.
    fs::permissions(dir, fs::perms(0755));
    fs::permissions(ini, fs::perms::none);
    // The probe collects reports and results as lines of one string, so the order of messages and
    // outcomes is checked too.
    const auto seen = AsUserThatModesRefuse([this] {
        std::string told;
        IniSettingsStore store(dir, [&told](const std::string& m) { told += m + "\n"; });
        told += store.GetSetting("Tellaro", "Startup", "PAYENC", "0") + "\n";
        told += store.SaveSetting("Tellaro", "Startup", "PAYENC", "16") ? "saved\n" : "kept\n";
        return told;
    });
    ASSERT_TRUE(seen) << "no user that a mode refuses";
    const std::string fault = ini.string() + " cannot be read: Permission denied";
    EXPECT_EQ(*seen, "The settings file " + fault +
                         ". The console runs on the default settings: the stored keys, PINs and "
                         "log settings are not used. The file is not written over, so changed "
                         "settings are not kept, until it is mended and the console started "
                         "again, or it is moved aside.\n0\nThe settings file " +
                         fault +
                         ", and is not written over: changed settings are not kept until it is "
                         "moved aside.\nkept\n");
    // Read permission is given back so the test can confirm the file was not written over.
    fs::permissions(ini, fs::perms::owner_read);
    EXPECT_EQ(FileText(ini), before);
}

// A key file or its folder refused for want of permission is a matter of
// owner and mode: the operator is told both, and not to move the file aside,
// which would throw away every sealed key.
TEST_F(SettingsTest, KeyFileRefusedForWantOfPermissionNamesOwnerAndNeededMode) {
    const fs::path key = dir / "settings.key";
    // The folder is opened to others so that, under root, "nobody" can reach the files.
    fs::permissions(dir, fs::perms(0755));
    const std::string me = RefusedUserName();
    // The login name is the first word of "name (uid N)".
    const std::string login = me.substr(0, me.find(' '));
    // The chown step is advised only when the path's owner is not the refused user. Under root the
    // files belong to root while the probe runs as nobody.
    auto chown = [&](const fs::path& p) {
        return OwnerName(p) == me ? "" : "chown " + login + " " + p.string() + " (as root), then ";
    };
    const struct {
        const char* form;
        std::function<void()> spoil;
        std::function<std::string()> fault;
        std::function<std::string()> mend;
    } rows[] = {
        {"a key file of mode 0000",
         [&] {
             // Writes a key file and settings.ini. settings.ini is then opened to others so the
             // key file is all that is refused.
             ASSERT_TRUE(IniSettingsStore(dir).SaveSetting("Tellaro", "Startup", "DKEY", "0011"));
             fs::permissions(dir / "settings.ini", fs::perms(0644));
             fs::permissions(key, fs::perms::none);
         },
         [&] {
             return key.string() + " cannot be read: Permission denied (owned by " +
                    OwnerName(key) + ", mode 0000)";
         },
         [&] {
             return "It needs mode 0600 and you, " + me + ", as its owner: " + chown(key) +
                    "chmod 600 " + key.string();
         }},
        {"a folder the user may not write to",
         [&] {
             // As root the folder stays 0755: nobody is not its owner, so it still cannot create
             // the key file, and the expected mode text follows.
             if (geteuid() != 0) fs::permissions(dir, fs::perms(0555));
         },
         [&] {
             return key.string() + " cannot be made: Permission denied (its folder " +
                    dir.string() + " is owned by " + OwnerName(dir) + ", mode " +
                    (geteuid() != 0 ? "0555" : "0755") + ")";
         },
         [&] {
             return "Its folder needs mode 0700 and you, " + me + ", as its owner: " + chown(dir) +
                    "chmod 700 " + dir.string();
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.form);
        fs::permissions(dir, fs::perms(0755));
        // Both files are removed before each row so neither row sees the other's files.
        fs::remove_all(dir / "settings.key");
        fs::remove_all(dir / "settings.ini");
        row.spoil();
        const auto seen = AsUserThatModesRefuse([this] {
            std::string told;
            IniSettingsStore store(dir, [&told](const std::string& m) { told += m + "\n"; });
            told += store.GetSetting("Tellaro", "Startup", "DKEY", "default") + "\n";
            told += store.SaveSetting("Tellaro", "Startup", "BKEY", "A1B2C3") ? "saved" : "kept";
            return told;
        });
        // Restores the folder before the checks, so later rows and cleanup can work in it.
        fs::permissions(dir, fs::perms(0755));
        ASSERT_TRUE(seen) << "no user that a mode refuses";
        EXPECT_NE(seen->find("The settings key file " + row.fault() +
                             ". Stored keys and PINs are not used and none is saved until it is "
                             "mended. " +
                             row.mend() + ".\n"),
                  std::string::npos)
            << *seen;
        // Moving the file aside would lose every sealed key, so that advice must never be given
        // here.
        EXPECT_EQ(seen->find("Move it aside"), std::string::npos) << *seen;
        EXPECT_TRUE(seen->ends_with("kept")) << *seen;
    }
}

TEST_F(SettingsTest, InstallationDefaultsComeFromTheConfigurationFile) {
    const fs::path file = dir / "tellaro.conf";
    // The configuration file uses a [Defaults] section; the values are read as written.
    std::ofstream(file) << "[Defaults]\nBnvCode=123456\nDesKey=0123456789ABCDEF\nPin=00000000\n";
    const InstallationDefaults d = LoadInstallationDefaults(file);
    EXPECT_EQ(d.bnvCode, "123456");
    EXPECT_EQ(d.desKey, "0123456789ABCDEF");
    EXPECT_EQ(d.pin, "00000000");
    // A missing file gives all three fields empty, without throwing.
    const InstallationDefaults none = LoadInstallationDefaults(dir / "missing.conf");
    EXPECT_TRUE(none.bnvCode.empty() && none.desKey.empty() && none.pin.empty());
}

// A configuration file that gives no default, or a default not of its
// digits, is said: the devices would otherwise get zeros in silence.
TEST_F(SettingsTest, InstallationDefaultsThatCannotBeReadAreSaid) {
    const fs::path file = dir / "tellaro.conf";
    // The letters in "12345A" and "0000000f" show that upper and lower case hexadecimal digits
    // both pass.
    const std::string good = "[Defaults]\nBnvCode=12345A\nDesKey=0123456789ABCDEF\nPin=0000000f\n";
    const struct {
        const char* name;
        std::string text; // empty: no file
        std::string fault;
    } rows[] = {
        {"all three", good, ""},
        {"no file", "", "is missing"},
        {"no PIN", "[Defaults]\nBnvCode=123456\nDesKey=0123456789ABCDEF\n",
         "holds no Pin of eight hexadecimal digits under [Defaults]"},
        {"short and foreign digits",
         "[Defaults]\nBnvCode=12345\nDesKey=0123456789ABCDEG\nPin=00000000\n",
         "holds no BnvCode of six hexadecimal digits, no DesKey of sixteen hexadecimal digits "
         "under [Defaults]"},
        {"another section", "[Other]\nBnvCode=123456\n",
         "holds no BnvCode of six hexadecimal digits, no DesKey of sixteen hexadecimal digits, "
         "no Pin of eight hexadecimal digits under [Defaults]"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(file);
        // An empty text writes no file, so that row tests a missing file.
        if (!row.text.empty()) std::ofstream(file) << row.text;
        EXPECT_EQ(InstallationDefaultsFault(file, LoadInstallationDefaults(file)), row.fault);
    }

    // Readable by its group only, as installed: another user is told which.
    std::ofstream(file) << good;
    fs::permissions(dir, fs::perms(0755));
    // The file is readable by its group only, so a user outside that group is refused.
    fs::permissions(file, fs::perms(0640));
    const auto seen = AsUserThatModesRefuse(
        [&] { return InstallationDefaultsFault(file, LoadInstallationDefaults(file)); });
    ASSERT_TRUE(seen) << "no user that a mode refuses";
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The expected message names the file's group, which is looked up here.
    const group* g = getgrgid(st.st_gid);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(*seen, "cannot be read: Permission denied (group " + std::string(g->gr_name) +
                         ", mode 0640: the user must be in its group)");
    // The full message adds the file path and what a device is given until it is mended.
    EXPECT_EQ(InstallationDefaultsMessage(file, "is missing"),
              "The installation's configuration file " + file.string() +
                  " is missing. Until it is mended, a device with no key setting of its own is "
                  "given zeros for the default BNV code, DES key or PIN it lacks.");
}

// Installed, the file is found from the program's folder under the prefix it
// was built for; elsewhere (the build tree, a folder of another layout) it is
// the file beside the program.
TEST(InstallationFileTest, Table) {
    // The first field is the program folder relative to the prefix, and the second is the
    // configuration folder relative to the program folder. For /usr/lib/x86_64-linux-gnu/tellaro,
    // stripping the first field gives the prefix /usr, and ../etc/tellaro then leads to
    // /etc/tellaro.
    const InstallLayout usr{"lib/x86_64-linux-gnu/tellaro", "../etc/tellaro"};
    const InstallLayout local{"lib/tellaro", "etc/tellaro"};
    const struct {
        const char* what;
        InstallLayout layout;
        const char* programFolder;
        const char* file;
    } rows[] = {
        {"the package", usr, "/usr/lib/x86_64-linux-gnu/tellaro", "/etc/tellaro/tellaro.conf"},
        {"the package unpacked elsewhere", usr, "/tmp/root/usr/lib/x86_64-linux-gnu/tellaro",
         "/tmp/root/etc/tellaro/tellaro.conf"},
        {"a trailing separator", usr, "/usr/lib/x86_64-linux-gnu/tellaro/",
         "/etc/tellaro/tellaro.conf"},
        {"the prefix /usr/local", local, "/usr/local/lib/tellaro",
         "/usr/local/etc/tellaro/tellaro.conf"},
        {"the prefix is the root", local, "/lib/tellaro", "/etc/tellaro/tellaro.conf"},
        {"the build tree", usr, "/work/tellaro/build/bin", "/work/tellaro/build/bin/tellaro.conf"},
        {"only the last folder matches", usr, "/opt/x/tellaro", "/opt/x/tellaro/tellaro.conf"},
        {"another arch's folder", usr, "/usr/lib/aarch64-linux-gnu/tellaro",
         "/usr/lib/aarch64-linux-gnu/tellaro/tellaro.conf"},
        {"the layout's folder itself, relative", usr, "lib/x86_64-linux-gnu/tellaro",
         "lib/x86_64-linux-gnu/tellaro/tellaro.conf"},
    };
    // A folder that does not end in the whole layout folder, or that leaves no prefix before it,
    // falls back to the file beside the program.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(InstallationFile(row.programFolder, row.layout), fs::path(row.file));
    }
}

TEST(SecretKeyTest, Table) {
    // Names match whatever their case ("bkey"), and numbered forms such as PKEY1 and BNV500 count
    // as secret.
    for (const char* k : {"BKEY", "DKEY", "DESKV1", "PKEY1", "BNV500", "DES0", "bkey"})
        EXPECT_TRUE(IniSettingsStore::IsSecretKey(k)) << k;
    // SECKV1 and SEC500 are numbered too, yet are not secret.
    for (const char* k : {"PAYENC", "OHENC", "SECKV1", "SEC500", "LOGEN", "LOGFILEPATH",
                          "CC2SingleCurrency", "ENCLEVEL"})
        EXPECT_FALSE(IniSettingsStore::IsSecretKey(k)) << k;
}

} // namespace
} // namespace tellaro
