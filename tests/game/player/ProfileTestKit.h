// Shared pieces of the profile tests: a temporary data folder under XDG_DATA_HOME, captured
// console lines, and an independent builder of profile images straight from the layout table.
#pragma once

#include "game/player/Player.h"
#include "game/player/ProfileFiles.h"

#include "engine/system/Console.h"
#include "engine/system/Hash.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace profiletest {

// Sets or unsets one environment variable for a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) m_old = old, m_had = true;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_had) ::setenv(m_name, m_old.c_str(), 1);
        else ::unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

// Takes the superuser's permission override (CAP_DAC_OVERRIDE) out of the calling thread's
// effective capabilities while it lives, so that a read-only folder refuses this thread's writes
// as it refuses any other user's; they are put back after. Nothing changes for another user.
class WithoutPermissionOverride {
public:
    WithoutPermissionOverride()
    {
        if (::geteuid() != 0 || ::syscall(SYS_capget, &m_header, m_before) != 0) return;
        __user_cap_data_struct after[2] = {m_before[0], m_before[1]};
        after[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        m_dropped = ::syscall(SYS_capset, &m_header, after) == 0;
    }
    ~WithoutPermissionOverride()
    {
        if (m_dropped) ::syscall(SYS_capset, &m_header, m_before);
    }
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;
    // Whether this thread's writes now meet the folders' permissions.
    bool ok() const { return ::geteuid() != 0 || m_dropped; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_before[2] = {};
    bool m_dropped = false;
};

// A fresh XDG_DATA_HOME for one test; the profiles folder is Root()/Brannoc/profiles. A test
// that writes thousands of files may put it in memory (base "/dev/shm", where there is one).
class DataHome {
public:
    explicit DataHome(const std::string& base = "/tmp")
    {
        std::error_code error;
        std::string pattern = (std::filesystem::is_directory(base, error) ? base : std::string("/tmp")) + "/brannoc-profiles-XXXXXX";
        m_root = ::mkdtemp(pattern.data());
        m_env = std::make_unique<ScopedEnv>("XDG_DATA_HOME", m_root.c_str());
    }
    ~DataHome()
    {
        m_env.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    const std::string& Root() const { return m_root; }
    std::string Profiles() const { return m_root + "/Brannoc/profiles"; }

private:
    std::string m_root;
    std::unique_ptr<ScopedEnv> m_env;
};

// Every console line while it lives.
class ConsoleLines {
public:
    ConsoleLines() { qv_Console_SetRedirect(&ConsoleLines::Take, this); }
    ~ConsoleLines() { qv_Console_SetRedirect(nullptr, nullptr); }
    std::string text;
    bool Has(const std::string& part) const { return text.find(part) != std::string::npos; }

private:
    static void Take(const char* line, void* user) { static_cast<ConsoleLines*>(user)->text += line; }
};

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// A local profile image built from the layout table alone: name units (first 32), then the
// blocks each filled with its own byte pattern (seed + offset).
struct ImageSpec {
    std::u16string name = u"Ruvizu ZiRizu";
    uint8_t settingsSeed = 1;
    uint8_t achievementsSeed = 2;
    uint8_t progressSeed = 3;
};

inline std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
}

// The settings pattern of a profile that never packed its save slots: the three blobs' length
// words are 0 (a pattern there would claim lengths the blobs cannot hold, which a reader refuses).
inline std::vector<uint8_t> SettingsPattern(uint8_t seed)
{
    std::vector<uint8_t> b = Pattern(4196, seed);
    for (size_t at : {size_t{2136}, size_t{3164}, size_t{4192}}) PutU32(b, at, 0);
    return b;
}

// The achievements pattern as readers keep it: byte 0 of each entry cleared.
inline std::vector<uint8_t> AchievementsPattern(uint8_t seed)
{
    std::vector<uint8_t> b = Pattern(150, seed);
    for (size_t e = 0; e < 50; ++e) b[3 * e] = 0;
    return b;
}

inline std::vector<uint8_t> GoldenLocalImage(const ImageSpec& spec)
{
    std::vector<uint8_t> file(21630, 0);
    PutU32(file, 0, 21622);
    for (size_t i = 0; i < 32 && i < spec.name.size(); ++i) {
        file[8 + 2 * i] = static_cast<uint8_t>(spec.name[i]);
        file[8 + 2 * i + 1] = static_cast<uint8_t>(spec.name[i] >> 8);
    }
    const auto settings = SettingsPattern(spec.settingsSeed);
    std::copy(settings.begin(), settings.end(), file.begin() + 72);
    const auto achievements = AchievementsPattern(spec.achievementsSeed);
    std::copy(achievements.begin(), achievements.end(), file.begin() + 4268);
    const auto progress = Pattern(17212, spec.progressSeed);
    std::copy(progress.begin(), progress.end(), file.begin() + 4418);
    PutU32(file, 4, qv_Fnv1a_32(file.data() + 8, 21622));
    return file;
}

// Fills a player the way GoldenLocalImage lays it out.
inline void FillPlayer(Player& p, const ImageSpec& spec)
{
    p.SetDisplayName(spec.name);
    const auto settings = SettingsPattern(spec.settingsSeed);
    std::copy(settings.begin(), settings.end(), p.settings.begin());
    const auto achievements = AchievementsPattern(spec.achievementsSeed);
    std::copy(achievements.begin(), achievements.end(), p.achievements.begin());
    p.progress = Pattern(17212, spec.progressSeed);
    p.loaded = true;
}

} // namespace profiletest
