// What befalls a profile, said in the built program's window and answered with the keyboard: a
// refused profile without a backup (go on without one; the deck picker's "Edit a deck" then asks
// for a profile and makes one only when the person says so, under a name typed - the refused
// one's own name is refused - the refused file staying where the message said), a damaged profile whose backup loads instead (go on with the backup), and a
// profile that cannot be written at all (try again: said again in the box, not in a new one;
// go on without saving: nothing said again while the game keeps trying), a fresh start whose
// duel and editor ask for a profile before anything is lost, the profile list (choose one of
// the folder's profiles, or make a new one) from the profile screen and from that question, and
// with no profile signed in every duel (Play, the campaign, a network match) and a lesson asking
// first, the lesson its own question; values put right on reading said, a refusal said again at
// each start until answered, and what a killed save left cleaned at the next start.
// The profile images first: X11's headers define None, a name the engine's headers use.
#include "game/player/ProfileFiles.h"
#include "game/player/ProfileTestKit.h"
#include "game/player/UserOptions.h"

#include "tests/game/XWindowDriver.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using xwindow::XWindowTest;

// Sets the running program's file-size limit (bytes; RLIM_INFINITY lifts it to the hard limit):
// a file it writes cannot grow past it, as on a disk that filled up after the game started.
bool LimitFileSize(const ProgramRun& run, rlim_t bytes)
{
    rlimit limit{};
    if (::prlimit(run.Pid(), RLIMIT_FSIZE, nullptr, &limit) != 0) return false;
    limit.rlim_cur = std::min(bytes, limit.rlim_max);
    return ::prlimit(run.Pid(), RLIMIT_FSIZE, &limit, nullptr) == 0;
}

// Takes the capability to write past a file's permissions from the calling thread (its
// bounding, inheritable and ambient sets): a program it starts as the superuser meets a
// read-only folder as any other user's would. Nothing to do for another user; false (why said)
// when the thread may not change its capabilities.
bool DropPermissionOverride(std::string& why)
{
    if (::geteuid() != 0) return true;
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) == 0) {
        data[0].inheritable &= ~(1u << CAP_DAC_OVERRIDE);
        ::syscall(SYS_capset, &header, data);
    }
    if (::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0) {
        why = std::string("the superuser's permission override cannot be dropped here: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// The observe file's last line for a screen ("" while none).
std::string LastObserved(const fs::path& observed, const std::string& screen)
{
    std::ifstream in(observed);
    std::string line, last;
    const std::string mark = "\"screen\":\"" + screen + "\"";
    while (std::getline(in, line))
        if (line.find(mark) != std::string::npos && line.find("\"texts\":[") != std::string::npos) last = line;
    return last;
}

// The id of the item a line shows with that label (0: none).
int ItemWithLabel(const std::string& line, const std::string& label)
{
    const std::string tail = "\",\"label\":\"" + label + "\"";
    const size_t at = line.find(tail);
    if (at == std::string::npos) return 0;
    const size_t start = line.rfind("item:", at);
    return start == std::string::npos ? 0 : std::atoi(line.c_str() + start + 5);
}

// The observe lines of a program whose files cannot grow: it writes them into a pipe that a
// thread of the test's copies into the file (a pipe knows no file-size limit). Made before the
// program's run and gone after it: the copy ends with the program's end of the pipe.
class ObserveRelay {
public:
    explicit ObserveRelay(const fs::path& file) : m_pipe(file.string() + ".fifo")
    {
        if (::mkfifo(m_pipe.c_str(), 0600) != 0) return;
        m_copy = std::thread([this, file] {
            const int in = ::open(m_pipe.c_str(), O_RDONLY | O_CLOEXEC); // until the program opens it
            if (in < 0) return;
            std::ofstream out(file, std::ios::binary);
            char buffer[65536];
            for (ssize_t got; (got = ::read(in, buffer, sizeof buffer)) > 0;) {
                out.write(buffer, got);
                out.flush();
            }
            ::close(in);
        });
    }
    ~ObserveRelay()
    {
        if (!m_copy.joinable()) return;
        // A program that never opened the pipe: its writing end is opened here so the copy ends.
        const int unblock = ::open(m_pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (unblock >= 0) ::close(unblock);
        m_copy.join();
    }
    ObserveRelay(const ObserveRelay&) = delete;
    ObserveRelay& operator=(const ObserveRelay&) = delete;
    // The path the program is given.
    std::string Path() const { return m_pipe; }

private:
    std::string m_pipe;
    std::thread m_copy;
};

// A small in-memory disk mounted over a folder, in a mount namespace of the calling thread's own
// (the machine's other processes see nothing; the programs the thread starts see the disk). The
// thread's namespace is put back when it goes. Made only where the test may mount (the superuser
// with the capability); ok() false with why otherwise.
class SmallDisk {
public:
    SmallDisk(const fs::path& at, size_t bytes, std::string& why) : m_at(at)
    {
        m_before = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
        if (m_before < 0 || ::unshare(CLONE_NEWNS) != 0) {
            why = std::string("no mount namespace of the test's own: ") + std::strerror(errno);
            return;
        }
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("brannoc-small-disk", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            why = std::string("no small disk: ") + std::strerror(errno);
            return;
        }
        m_mounted = true;
    }
    ~SmallDisk()
    {
        if (m_mounted) ::umount2(m_at.c_str(), MNT_DETACH);
        if (m_before >= 0) {
            ::setns(m_before, CLONE_NEWNS);
            ::close(m_before);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool ok() const { return m_mounted; }

private:
    fs::path m_at;
    int m_before = -1;
    bool m_mounted = false;
};

// The program started, by a thread of its own without the permission override when asked (the
// capability stays with the test); null with why when it cannot be.
std::unique_ptr<ProgramRun> StartProgram(const std::vector<std::string>& arguments, const fs::path& home, const std::string& name,
                                         bool withoutOverride, std::string& why)
{
    if (!withoutOverride) return std::make_unique<ProgramRun>(arguments, home, name);
    std::unique_ptr<ProgramRun> run;
    std::thread([&] {
        if (DropPermissionOverride(why)) run = std::make_unique<ProgramRun>(arguments, home, name);
    }).join();
    return run;
}

constexpr const char* kMain = "menus.frontend.main_menu";
constexpr const char* kPicker = "menus.frontend.deck_picker";
constexpr const char* kRefused = "menus.dialog.dlg_profile_ui_savegame_corrupt";
constexpr const char* kBackup = "menus.dialog.dlg_profile_ui_savegame_backup_loaded";
constexpr const char* kUnwritable = "menus.dialog.dlg_profile_ui_savegame_unwritable";
constexpr const char* kNeeded = "menus.dialog.dlg_profile_ui_profile_needed";
const std::string kName = "Ruvizu ZiRizu";
constexpr const char* kName_ = "menus.frontend.profile_name";

class ProfileNoticeWindow : public XWindowTest {
protected:
    fs::path Folder() const { return home / "data" / "Brannoc" / "profiles" / kName; }
    fs::path Profile() const { return Folder() / (kName + ".profile"); }
    std::vector<fs::path> Kept() const
    {
        std::vector<fs::path> kept;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(Folder(), error))
            if (entry.path().filename().string().find(".corrupt-") != std::string::npos) kept.push_back(entry.path());
        return kept;
    }
    static size_t Count(const std::string& text, const std::string& part)
    {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
        return n;
    }
    // What a run wrote, with the script log the menus' errors go to.
    std::string Said(ProgramRun& run) const { return run.Output() + ReadAll(home / "state" / "Brannoc" / "SCRIPT_LOG.TXT"); }
    // The key on the focused menu until the next menu has the focus.
    bool PressFor(ProgramRun& run, Window window, KeySym key, const std::string& menu)
    {
        return PressItem(run, window, LastFocus(run.Output()), key, menu, 30);
    }
    // The program's window once the notice's dialog has the focus.
    Window WaitForDialog(ProgramRun& run, const std::string& dialog)
    {
        if (!run.WaitFor("focus menu: " + dialog + "\n", 90)) {
            ADD_FAILURE() << Said(run);
            return 0;
        }
        const Window window = WaitForWindow(10);
        if (window == 0u) ADD_FAILURE() << "no window";
        return window;
    }
    // The profile files of the profiles folder other than the refused one's.
    std::vector<fs::path> OtherProfiles() const
    {
        std::vector<fs::path> found;
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(home / "data" / "Brannoc" / "profiles", error))
            if (entry.path().extension() == ".profile" && entry.path() != Profile()) found.push_back(entry.path());
        return found;
    }
    // Types the text into the focused line by its keys (capitals with Shift).
    void Type(Window window, const std::string& text)
    {
        for (const char c : text) {
            if (c == ' ') Press(window, XK_space);
            else if (c >= 'A' && c <= 'Z') PressWith(window, XK_Shift_L, XK_a + (c - 'A'));
            else Press(window, XK_a + (c - 'a'));
        }
    }
    // From the main menu Up or Down to its item `item` (1-based) and Return until `next` has the focus.
    bool OpenFromMain(ProgramRun& run, Window window, int item, const std::string& next)
    {
        const size_t focused = WaitForItem(run, kMain);
        if (focused == std::string::npos) return false;
        for (int steps = 0; steps < 8; ++steps) {
            const std::string now = LastItem(run.Output(), kMain, focused);
            if (now == std::to_string(item)) break;
            if (!Step(run, window, !now.empty() && std::stoi(now) > item ? XK_Up : XK_Down, kMain)) return false;
        }
        return LastItem(run.Output(), kMain, focused) == std::to_string(item) && PressFor(run, window, XK_Return, next);
    }
    // Escape until the main menu has the focus (each press waits for the focus to move).
    bool BackToMain(ProgramRun& run, Window window)
    {
        for (int presses = 0; presses < 8 && LastFocus(run.Output()) != kMain; ++presses) {
            const std::string from = LastFocus(run.Output());
            const size_t mark = run.Output().size();
            Press(window, XK_Escape);
            if (!WaitUntil([&] { return run.Output().find("focus menu: ", mark) != std::string::npos && LastFocus(run.Output()) != from; }, 20))
                return false;
        }
        return LastFocus(run.Output()) == kMain;
    }
    void Close(ProgramRun& run)
    {
        run.Signal(SIGTERM);
        EXPECT_EQ(run.Wait(30), 0) << Said(run);
    }
    // What keeps a profile's save from being written until it is cleared.
    enum class SaveBlock { FolderInTheWay,
                           ReadOnly,
                           NoRoom };
    // A save of a profile that loaded whole fails for that block: said once (with the reason
    // given), retried when asked.
    void FailedSaveIsSaidOnce(SaveBlock block, const std::string& reason, const std::string& name);
};

} // namespace

TEST_F(ProfileNoticeWindow, ARefusedProfileIsSaidAndReplacedOnlyWhenThePersonAsks)
{
    std::vector<uint8_t> damaged = profiletest::GoldenLocalImage({u"Ruvizu ZiRizu", 1, 2, 3});
    damaged[5] ^= 0x40; // its checksum
    profiletest::WriteBytes(Profile().string(), damaged);

    ProgramRun run({"-window", "-instance", Instance("refused"), "-backdrop-at", "0.5"}, home, "refused");
    const Window window = WaitForDialog(run, kRefused);
    if (window == 0u) return;
    EXPECT_NE(run.Output().find("profile notice: UI_SAVEGAME_CORRUPT"), std::string::npos) << Said(run);
    ASSERT_EQ(Kept().size(), 1u);
    EXPECT_NE(run.Output().find(Kept()[0].string()), std::string::npos) << "the message names where the file is kept";

    // "Go on without a profile": the main menu again, and no profile is made.
    ASSERT_TRUE(Steps(run, window, XK_Down, 1, kRefused)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kMain)) << Said(run);
    EXPECT_NE(run.Output().find("profile notice answered: continue (done)"), std::string::npos) << Said(run);
    EXPECT_FALSE(fs::exists(Profile()));

    // "Edit a deck" keeps its work in a profile: it asks first, and "Make a profile" asks its
    // name. The refused profile's name is refused (said under the line); another makes one.
    ASSERT_TRUE(PressFor(run, window, XK_Return, kPicker)) << Said(run);
    ASSERT_TRUE(Steps(run, window, XK_Down, 3, kPicker)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kNeeded)) << Said(run);
    EXPECT_FALSE(fs::exists(Profile())) << "nothing made before the person answers";
    ASSERT_TRUE(PressFor(run, window, XK_Return, kName_)) << Said(run);
    ASSERT_TRUE(FramesDrawn(window, 15, 30));
    for (int i = 0; i < 32; ++i) Press(window, XK_BackSpace); // the offered name goes
    Type(window, "Ruvizu ZiRizu");
    const size_t typed = run.Output().size();
    Press(window, XK_Return);
    ASSERT_TRUE(WaitAfterMark(run, "profile name refused: FE_PROFILE_NAME_REFUSED_KEPT", typed, 60)) << Said(run);
    EXPECT_EQ(LastFocus(run.Output()), kName_);
    EXPECT_FALSE(fs::exists(Profile())) << "the refused profile is not replaced";
    for (int i = 0; i < 14; ++i) Press(window, XK_BackSpace);
    Type(window, "Tamsin");
    ASSERT_TRUE(PressFor(run, window, XK_Return, "menus.frontend.deck_choice")) << Said(run);
    EXPECT_TRUE(WaitUntil([&] { return OtherProfiles().size() == 1u; }, 20)) << "the new profile is written";
    EXPECT_FALSE(fs::exists(Profile()));
    const std::vector<fs::path> kept = Kept();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(profiletest::ReadBytes(kept[0].string()) == damaged) << "the refused file stays as it was";
    Close(run);
}

// Each kind of damage the real program meets at its start is refused on screen with its reason:
// the file kept aside byte for byte where the message says, nothing read from it, nothing made in
// its place by the time the game ends. A checksum made whole again does not let a length that
// leaves its block through.
TEST_F(ProfileNoticeWindow, EveryDamageIsRefusedOnScreenAndKeptAside)
{
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>&);
        const char* reason;
    };
    const Case cases[] = {
        {"a flipped byte", [](std::vector<uint8_t>& b) { b[9000] ^= 0x10; }, "the checksum is"},
        {"cut short", [](std::vector<uint8_t>& b) { b.resize(12000); }, "12000 bytes"},
        {"emptied", [](std::vector<uint8_t>& b) { b.clear(); }, "0 bytes"},
        {"a save-slot blob claiming 2000 bytes, resealed",
         [](std::vector<uint8_t>& b) {
             profiletest::PutU32(b, 72 + 2136, 2000);
             profiletest::PutU32(b, 4, qv_Fnv1a_32(b.data() + 8, PROFILE_PAYLOAD_SIZE));
         },
         "its save slots cannot be read"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code error;
        fs::remove_all(home / "data" / "Brannoc" / "profiles", error);
        std::vector<uint8_t> damaged = profiletest::GoldenLocalImage({u"Ruvizu ZiRizu", 1, 2, 3});
        c.damage(damaged);
        profiletest::WriteBytes(Profile().string(), damaged);
        const std::string name = "damage" + std::to_string(++n);
        ProgramRun run({"-window", "-instance", Instance(name), "-backdrop-at", "0.5"}, home, name);
        const Window window = WaitForDialog(run, kRefused);
        if (window == 0u) return;
        const std::string out = run.Output();
        const size_t said = out.find("profile notice: UI_SAVEGAME_CORRUPT");
        ASSERT_NE(said, std::string::npos) << Said(run);
        const std::string line = out.substr(said, out.find('\n', said) - said);
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;
        ASSERT_EQ(Kept().size(), 1u);
        EXPECT_NE(line.find(Kept()[0].string()), std::string::npos) << line;
        EXPECT_TRUE(profiletest::ReadBytes(Kept()[0].string()) == damaged) << "kept byte for byte";
        Close(run);
        EXPECT_FALSE(fs::exists(Profile())) << "nothing made in its place";
        EXPECT_EQ(Kept().size(), 1u);
    }
}

TEST_F(ProfileNoticeWindow, ABackupLoadedInPlaceOfADamagedProfileIsSaid)
{
    const std::vector<uint8_t> backup = profiletest::GoldenLocalImage({u"Ruvizu ZiRizu", 4, 5, 6});
    std::vector<uint8_t> damaged = profiletest::GoldenLocalImage({u"Ruvizu ZiRizu", 1, 2, 3});
    damaged.resize(21000); // cut short
    profiletest::WriteBytes(Profile().string(), damaged);
    profiletest::WriteBytes(Profile().string() + ".bak", backup);

    ProgramRun run({"-window", "-instance", Instance("backup"), "-backdrop-at", "0.5"}, home, "backup");
    const Window window = WaitForDialog(run, kBackup);
    if (window == 0u) return;
    EXPECT_NE(run.Output().find("profile notice: UI_SAVEGAME_BACKUP_LOADED"), std::string::npos) << Said(run);
    // "Go on with the backup".
    ASSERT_TRUE(PressFor(run, window, XK_Return, kMain)) << Said(run);
    EXPECT_NE(run.Output().find("profile notice answered: continue (done)"), std::string::npos) << Said(run);
    EXPECT_TRUE(WaitUntil([&] { return profiletest::ReadBytes(Profile().string()).size() == 21630u; }, 20));
    ASSERT_EQ(Kept().size(), 1u);
    EXPECT_TRUE(profiletest::ReadBytes(Kept()[0].string()) == damaged);
    Close(run);
}

TEST_F(ProfileNoticeWindow, AProfileThatCannotBeWrittenIsSaidOnceAndRetried)
{
    // A plain file where the profiles folder would be: no profile can be saved.
    fs::create_directories(home / "data" / "Brannoc");
    std::ofstream(home / "data" / "Brannoc" / "profiles") << "not a folder\n";

    ProgramRun run({"-window", "-instance", Instance("unwritable"), "-backdrop-at", "0.5"}, home, "unwritable");
    ASSERT_TRUE(run.WaitFor(std::string("focus menu: ") + kMain + "\n", 90)) << Said(run);
    const Window window = WaitForWindow(10);
    ASSERT_NE(window, 0u);
    // "Edit a deck" asks for a profile and makes one, whose first save cannot be written.
    ASSERT_TRUE(PressFor(run, window, XK_Return, kPicker)) << Said(run);
    ASSERT_TRUE(Steps(run, window, XK_Down, 3, kPicker)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kNeeded)) << Said(run);
    ASSERT_TRUE(PressItem(run, window, kNeeded, XK_Return, kName_, 30)) << Said(run);
    ASSERT_TRUE(PressItem(run, window, kName_, XK_Return, kUnwritable, 30)) << Said(run);
    EXPECT_EQ(Count(run.Output(), "profile notice: UI_SAVEGAME_UNWRITABLE"), 1u) << Said(run);

    // "Try again now": it fails again; the box stays with its reason.
    const size_t mark = run.Output().size();
    Press(window, XK_Return);
    ASSERT_TRUE(WaitUntil([&] { return run.Output().find("profile notice answered: retry (not done)", mark) != std::string::npos; }, 20))
        << Said(run);
    EXPECT_EQ(LastFocus(run.Output()), kUnwritable);

    // "Go on without saving": the deck choice again; the game keeps trying without saying it again.
    ASSERT_TRUE(Steps(run, window, XK_Down, 1, kUnwritable)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, "menus.frontend.deck_choice")) << Said(run);
    ASSERT_TRUE(FramesDrawn(window, 90, 30));
    EXPECT_EQ(Count(run.Output(), "profile notice: "), 1u) << "said once, not every second";
    Close(run);
}

// A fresh start, no profile anywhere: the first duel asks for one ("Go on without saving" goes
// on, and the run does not ask again), the deck editor asks too and, answered "Back", makes
// nothing; the next run's duel is asked again and "Make a profile" makes one before the duel's
// set-up, after which the editor opens without a question.
TEST_F(ProfileNoticeWindow, WithoutAProfileWhatWouldBeKeptAsksFirst)
{
    const char* const setup = "menus.frontend.duel_setup";
    const char* const keep = "menus.dialog.dlg_profile_ui_profile_needed_to_keep";
    {
        ProgramRun run({"-window", "-instance", Instance("fresh"), "-backdrop-at", "0.5"}, home, "fresh");
        ASSERT_TRUE(run.WaitFor(std::string("focus menu: ") + kMain + "\n", 90)) << Said(run);
        const Window window = WaitForWindow(10);
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(PressFor(run, window, XK_Return, kPicker)) << Said(run);
        ASSERT_TRUE(PressFor(run, window, XK_Return, keep)) << Said(run);
        ASSERT_TRUE(Steps(run, window, XK_Down, 1, keep)) << Said(run); // "Go on without saving"
        ASSERT_TRUE(PressFor(run, window, XK_Return, setup)) << Said(run);
        EXPECT_FALSE(fs::exists(Folder())) << "no profile made";
        // Asked once a run: the next duel goes straight to its set-up.
        ASSERT_TRUE(PressFor(run, window, XK_Escape, kPicker)) << Said(run);
        ASSERT_TRUE(PressFor(run, window, XK_Return, setup)) << Said(run);
        ASSERT_TRUE(PressFor(run, window, XK_Escape, kPicker)) << Said(run);
        // The editor keeps its decks only in a profile: it asks, and Back makes nothing.
        ASSERT_TRUE(Steps(run, window, XK_Down, 3, kPicker)) << Said(run);
        ASSERT_TRUE(PressFor(run, window, XK_Return, kNeeded)) << Said(run);
        ASSERT_TRUE(Steps(run, window, XK_Down, 1, kNeeded)) << Said(run); // "Back"
        ASSERT_TRUE(PressFor(run, window, XK_Return, kPicker)) << Said(run);
        ASSERT_TRUE(FramesDrawn(window, 30, 30));
        EXPECT_FALSE(fs::exists(Profile()));
        EXPECT_TRUE(OtherProfiles().empty());
        Close(run);
    }
    ProgramRun run({"-window", "-instance", Instance("fresh2"), "-backdrop-at", "0.5"}, home, "fresh2");
    ASSERT_TRUE(run.WaitFor(std::string("focus menu: ") + kMain + "\n", 90)) << Said(run);
    const Window window = WaitForWindow(10);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kPicker)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, keep)) << Said(run) << "asked again in a new run";
    ASSERT_TRUE(PressFor(run, window, XK_Return, kName_)) << Said(run); // "Make a profile" asks its name
    ASSERT_TRUE(PressFor(run, window, XK_Return, setup)) << Said(run);  // the name offered
    EXPECT_TRUE(WaitUntil(
        [&] {
            const auto made = OtherProfiles();
            return made.size() == 1u && profiletest::ReadBytes(made[0].string()).size() == 21630u;
        },
        20))
        << "the profile is written";
    ASSERT_TRUE(PressFor(run, window, XK_Escape, kPicker)) << Said(run);
    ASSERT_TRUE(Steps(run, window, XK_Down, 3, kPicker)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, "menus.frontend.deck_choice")) << Said(run) << "no question with a profile";
    Close(run);
}

// A save of a profile that loaded whole fails (a folder in the way of its temporary, its folder
// read-only - to the superuser too - or no room for the file): said once with its reason, the box
// stays while "Try again now" fails, and once the way is clear the retry writes it.
TEST_F(ProfileNoticeWindow, AFailedSaveIsSaidOnceAndTriedAgainWhenThePersonAsks)
{
    struct Case {
        const char* what;
        SaveBlock block;
        const char* reason; // what the notice says of the failure
    };
    for (const Case c : {Case{"a folder in the way", SaveBlock::FolderInTheWay, "Is a directory"},
                         Case{"a read-only folder", SaveBlock::ReadOnly, "Permission denied"},
                         Case{"no room for the file", SaveBlock::NoRoom, "File too large"}}) {
        SCOPED_TRACE(c.what);
        std::error_code error;
        fs::remove_all(home / "data" / "Brannoc" / "profiles");
        FailedSaveIsSaidOnce(c.block, c.reason, "failed" + std::to_string(int(c.block)));
        fs::permissions(Folder(), fs::perms::owner_all, error); // the home goes after the test
        if (HasFatalFailure() || IsSkipped()) return;
    }
}

// A save with no room for it, across two starts: the person is told why, goes on without saving
// and quits; the profile and its backup stay as they were with nothing part-written beside them,
// and the next start reads the last good profile without a word. The room runs out as the
// running game's file-size limit (anywhere) or as a full disk: a small one of the test's own over
// the profile's folder (where the test may mount one), which the save finds too full before it
// writes anything.
namespace {

// The ways the room runs out, each its own test (each starts the game twice).
struct NoRoom {
    const char* what;
    bool smallDisk;
    const char* reason; // what the notice says of it
};

// The case by its words (in the test's listing).
void PrintTo(const NoRoom& c, std::ostream* out) { *out << c.what; }

class ASaveWithoutRoom : public ProfileNoticeWindow, public ::testing::WithParamInterface<NoRoom> {};

} // namespace

TEST_P(ASaveWithoutRoom, KeepsTheLastGoodProfileForTheNextStart)
{
    const NoRoom c = GetParam();
    const std::vector<uint8_t> good = profiletest::GoldenLocalImage({u"Ruvizu ZiRizu", 1, 2, 3});
    const std::vector<uint8_t> backup = profiletest::GoldenLocalImage({u"Ruvizu ZiRizu", 4, 5, 6});
    const char* const failed = "menus.dialog.dlg_profile_ui_savegame_write_failed";
    const char* const editor = "menus.frontend.deck_editor";
    const char* const quit = "menus.dialog.dlg_confirm_exit";
    {
        fs::create_directories(Folder());
        std::unique_ptr<SmallDisk> disk;
        if (c.smallDisk) {
            std::string why;
            // 64 KiB: the profile and its backup take 48, which leaves too little for a new copy.
            disk = std::make_unique<SmallDisk>(Folder(), 65536, why);
            if (!disk->ok()) GTEST_SKIP() << why;
        }
        profiletest::WriteBytes(Profile().string(), good);
        profiletest::WriteBytes(Profile().string() + ".bak", backup);
        const auto asTheyWere = [&] {
            EXPECT_TRUE(profiletest::ReadBytes(Profile().string()) == good) << "the profile as it was";
            EXPECT_TRUE(profiletest::ReadBytes(Profile().string() + ".bak") == backup) << "the backup as it was";
            for (const auto& entry : fs::directory_iterator(Folder())) {
                const std::string file = entry.path().filename().string();
                EXPECT_TRUE(file == kName + ".profile" || file == kName + ".profile.bak") << "left beside them: " << file;
            }
        };
        const std::string name = c.smallDisk ? "disk" : "limit";
        {
            const fs::path quitting = home / (name + "_quit_observe.jsonl");
            const ObserveRelay relay(quitting);
            ProgramRun run({"-window", "-instance", Instance(name), "-backdrop-at", "0.5", "-observe", relay.Path()}, home, name);
            ASSERT_TRUE(run.WaitFor(std::string("focus menu: ") + kMain + "\n", 90)) << Said(run);
            const Window window = WaitForWindow(10);
            ASSERT_NE(window, 0u);
            if (!c.smallDisk) {
                ASSERT_TRUE(LimitFileSize(run, 16384)) << std::strerror(errno);
            }
            // The deck editor's deck choice saves the profile's options.
            ASSERT_TRUE(PressFor(run, window, XK_Return, kPicker)) << Said(run);
            ASSERT_TRUE(Steps(run, window, XK_Down, 3, kPicker)) << Said(run);
            ASSERT_TRUE(PressFor(run, window, XK_Return, "menus.frontend.deck_choice")) << Said(run);
            ASSERT_TRUE(PressFor(run, window, XK_Return, failed)) << Said(run);
            const std::string out = run.Output();
            const size_t said = out.find("profile notice: UI_SAVEGAME_WRITE_FAILED");
            ASSERT_NE(said, std::string::npos) << Said(run);
            const std::string line = out.substr(said, out.find('\n', said) - said);
            EXPECT_NE(line.find(c.reason), std::string::npos) << line;
            // The box's text whole on screen, to the file it names (the home's path is long).
            EXPECT_TRUE(WaitUntil(
                [&] { return LastObserved(quitting, failed).find("this is said once. File: " + Profile().string() + "\"") != std::string::npos; },
                20))
                << LastObserved(quitting, failed);
            asTheyWere();
            // "Go on without saving", then Quit: the question says what quitting loses and why,
            // and Yes ends the game (its last save fails too).
            ASSERT_TRUE(Steps(run, window, XK_Down, 1, failed)) << Said(run);
            ASSERT_TRUE(PressFor(run, window, XK_Return, editor)) << Said(run);
            ASSERT_TRUE(BackToMain(run, window)) << Said(run);
            ASSERT_TRUE(OpenFromMain(run, window, 7, quit)) << Said(run);
            EXPECT_TRUE(WaitUntil([&] { return LastObserved(quitting, quit).find("Your profile could not be saved (") != std::string::npos; }, 20))
                << LastObserved(quitting, quit);
            const std::string asked = LastObserved(quitting, quit);
            EXPECT_NE(asked.find(c.reason), std::string::npos) << asked;
            EXPECT_NE(asked.find("): what changed since its last save is lost if you quit now. Do you want to quit Brannoc?"), std::string::npos)
                << asked;
            ConfirmQuit(run, window);
            EXPECT_EQ(run.Wait(30), 0) << Said(run);
            EXPECT_EQ(Count(run.Output(), "profile notice: "), 1u) << Said(run);
        }
        asTheyWere();

        // The next start, the room as short as before: the last good profile is read, and nothing
        // is said; its name on the profile screen.
        const fs::path observed = home / (name + "_observe.jsonl");
        ProgramRun run({"-window", "-instance", Instance(name + "2"), "-backdrop-at", "0.5", "-observe", observed.string()}, home,
                       name + "2");
        ASSERT_TRUE(run.WaitFor(std::string("focus menu: ") + kMain + "\n", 90)) << Said(run);
        const Window window = WaitForWindow(10);
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(Steps(run, window, XK_Down, 4, kMain)) << Said(run);
        ASSERT_TRUE(PressFor(run, window, XK_Return, "menus.frontend.profile")) << Said(run);
        EXPECT_TRUE(WaitUntil([&] { return LastObserved(observed, "menus.frontend.profile").find("Name: " + kName) != std::string::npos; }, 20))
            << LastObserved(observed, "menus.frontend.profile");
        EXPECT_EQ(run.Output().find("profile notice: "), std::string::npos) << Said(run);
        Close(run);
        asTheyWere();
    }
}

INSTANTIATE_TEST_SUITE_P(ProfileNoticeWindow, ASaveWithoutRoom,
                         ::testing::Values(NoRoom{"the file-size limit", false, "File too large"},
                                           NoRoom{"a full disk", true, "not enough room on the disk"}),
                         [](const ::testing::TestParamInfo<NoRoom>& info) { return info.param.smallDisk ? "AFullDisk" : "TheFileSizeLimit"; });

void ProfileNoticeWindow::FailedSaveIsSaidOnce(SaveBlock block, const std::string& reason, const std::string& name)
{
    const std::vector<uint8_t> good = profiletest::GoldenLocalImage({u"Ruvizu ZiRizu", 1, 2, 3});
    profiletest::WriteBytes(Profile().string(), good);
    const fs::path blocker = Profile().string() + ".tmp";
    if (block == SaveBlock::ReadOnly) fs::permissions(Folder(), fs::perms::owner_read | fs::perms::owner_exec);
    if (block == SaveBlock::FolderInTheWay) fs::create_directories(blocker);
    const char* const failed = "menus.dialog.dlg_profile_ui_savegame_write_failed";
    const char* const editor = "menus.frontend.deck_editor";

    std::string why;
    const std::unique_ptr<ProgramRun> started =
        StartProgram({"-window", "-instance", Instance(name), "-backdrop-at", "0.5"}, home, name, block == SaveBlock::ReadOnly, why);
    if (!started) GTEST_SKIP() << why;
    ProgramRun& run = *started;
    ASSERT_TRUE(run.WaitFor(std::string("focus menu: ") + kMain + "\n", 90)) << Said(run);
    const Window window = WaitForWindow(10);
    ASSERT_NE(window, 0u);
    // The disk fills up while the game runs: no file of the game's can grow past 16 KiB.
    if (block == SaveBlock::NoRoom) {
        ASSERT_TRUE(LimitFileSize(run, 16384)) << std::strerror(errno);
    }
    const auto clear = [&] {
        if (block == SaveBlock::ReadOnly) fs::permissions(Folder(), fs::perms::owner_all);
        if (block == SaveBlock::FolderInTheWay) fs::remove_all(blocker);
        if (block == SaveBlock::NoRoom) {
            ASSERT_TRUE(LimitFileSize(run, RLIM_INFINITY)) << std::strerror(errno);
        }
    };
    // Into the editor of the first deck: the profile's changed options (the deck chosen) are
    // saved, and the save fails.
    ASSERT_TRUE(PressFor(run, window, XK_Return, kPicker)) << Said(run);
    ASSERT_TRUE(Steps(run, window, XK_Down, 3, kPicker)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, "menus.frontend.deck_choice")) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, editor)) << Said(run);
    ASSERT_TRUE(run.WaitFor(std::string("focus menu: ") + failed + "\n", 30)) << Said(run);
    const std::string out = run.Output();
    const size_t said = out.find("profile notice: UI_SAVEGAME_WRITE_FAILED");
    ASSERT_NE(said, std::string::npos) << Said(run);
    const std::string line = out.substr(said, out.find('\n', said) - said);
    EXPECT_NE(line.find(Profile().string()), std::string::npos) << line;
    EXPECT_NE(line.find(reason), std::string::npos) << line;
    EXPECT_TRUE(profiletest::ReadBytes(Profile().string()) == good) << "the profile as it was";
    if (block != SaveBlock::FolderInTheWay) {
        EXPECT_FALSE(fs::exists(blocker)) << "no part-written temporary is left";
    }

    // "Try again now" while the save still cannot be made: the box stays.
    size_t mark = run.Output().size();
    Press(window, XK_Return);
    ASSERT_TRUE(WaitUntil([&] { return run.Output().find("profile notice answered: retry (not done)", mark) != std::string::npos; }, 20))
        << Said(run);
    ASSERT_TRUE(FramesDrawn(window, 60, 30));
    EXPECT_EQ(LastFocus(run.Output()), failed);
    EXPECT_EQ(Count(run.Output(), "profile notice: "), 1u) << "said once while it keeps failing";

    // The way cleared, "Try again now" saves: the editor again and the profile written.
    clear();
    mark = run.Output().size();
    ASSERT_TRUE(PressFor(run, window, XK_Return, editor)) << Said(run);
    EXPECT_NE(run.Output().find("profile notice answered: retry (done)", mark), std::string::npos) << Said(run);
    const std::vector<uint8_t> saved = profiletest::ReadBytes(Profile().string());
    EXPECT_EQ(saved.size(), 21630u);
    EXPECT_FALSE(saved == good) << "the changed options are in the profile";
    Close(run);
}

// The profile list, from the profile screen's "Change profile": every profile of the folder, the
// one signed in marked; choosing another signs it in (the profile screen then shows its name);
// choosing a damaged one says so with its ways on and replaces nothing. Profiles written while
// the game runs are listed the next time the list opens.
TEST_F(ProfileNoticeWindow, TheProfileListSignsInTheProfileChosen)
{
    profiletest::WriteBytes(Profile().string(), profiletest::GoldenLocalImage({u"Ruvizu ZiRizu", 1, 2, 3}));
    const fs::path observed = home / "list_observe.jsonl";
    ProgramRun run({"-window", "-instance", Instance("list"), "-backdrop-at", "0.5", "-observe", observed.string()}, home, "list");
    ASSERT_TRUE(run.WaitFor(std::string("focus menu: ") + kMain + "\n", 90)) << Said(run);
    const Window window = WaitForWindow(10);
    ASSERT_NE(window, 0u);
    // Two more profiles, one of them damaged.
    const fs::path profiles = home / "data" / "Brannoc" / "profiles";
    // Tamsin's name is no folder's name as it stands (the apostrophe): the list shows the name she
    // gave, not the folder's.
    const std::string tamsinFolder = CProfileFiles::SafeFolderName(u"Tamsin O'Reed");
    ASSERT_NE(tamsinFolder, "Tamsin O'Reed");
    const fs::path tamsin = profiles / tamsinFolder / (tamsinFolder + ".profile");
    const fs::path hadrik = profiles / "Hadrik Oath" / "Hadrik Oath.profile";
    const std::vector<uint8_t> good = profiletest::GoldenLocalImage({u"Tamsin O'Reed", 4, 5, 6});
    std::vector<uint8_t> damaged = profiletest::GoldenLocalImage({u"Hadrik Oath", 7, 8, 9});
    damaged[5] ^= 0x40;
    profiletest::WriteBytes(tamsin.string(), good);
    profiletest::WriteBytes(hadrik.string(), damaged);

    const char* const screen = "menus.frontend.profile";
    const char* const list = "menus.frontend.profile_list";
    ASSERT_TRUE(Steps(run, window, XK_Down, 4, kMain)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, screen)) << Said(run);
    EXPECT_TRUE(WaitUntil([&] { return LastObserved(observed, screen).find("Name: Ruvizu ZiRizu") != std::string::npos; }, 20));
    // The selection starts on "Change profile".
    ASSERT_TRUE(PressFor(run, window, XK_Return, list)) << Said(run);
    ASSERT_TRUE(WaitUntil([&] { return ItemWithLabel(LastObserved(observed, list), "Hadrik Oath") != 0; }, 20))
        << LastObserved(observed, list);
    const std::string shown = LastObserved(observed, list);
    EXPECT_NE(ItemWithLabel(shown, "Ruvizu ZiRizu (signed in)"), 0) << shown;
    EXPECT_NE(ItemWithLabel(shown, "Tamsin O'Reed"), 0) << shown;
    EXPECT_EQ(ItemWithLabel(shown, tamsinFolder), 0) << shown;
    const auto choose = [&](const std::string& label) {
        const int id = ItemWithLabel(LastObserved(observed, list), label);
        ASSERT_NE(id, 0) << label;
        ASSERT_TRUE(Steps(run, window, XK_Down, id - 1, list)) << Said(run);
        Press(window, XK_Return);
    };
    size_t mark = run.Output().size();
    choose("Tamsin O'Reed");
    ASSERT_TRUE(WaitAfterMark(run, "profile chosen: " + tamsinFolder + " (signed in)", mark, 20)) << Said(run);
    ASSERT_TRUE(WaitAfterMark(run, std::string("focus menu: ") + screen + "\n", mark, 20)) << Said(run);
    EXPECT_TRUE(WaitUntil([&] { return LastObserved(observed, screen).find("Name: Tamsin O'Reed") != std::string::npos; }, 20))
        << LastObserved(observed, screen);

    // The damaged one: its notice, nothing replaced, the file kept aside.
    ASSERT_TRUE(PressFor(run, window, XK_Return, list)) << Said(run);
    ASSERT_TRUE(WaitUntil([&] { return ItemWithLabel(LastObserved(observed, list), "Tamsin O'Reed (signed in)") != 0; }, 20));
    mark = run.Output().size();
    choose("Hadrik Oath");
    ASSERT_TRUE(WaitAfterMark(run, "profile chosen: Hadrik Oath (refused)", mark, 20)) << Said(run);
    ASSERT_TRUE(WaitAfterMark(run, std::string("focus menu: ") + kRefused + "\n", mark, 20)) << Said(run);
    EXPECT_FALSE(fs::exists(hadrik)) << "set aside";
    EXPECT_TRUE(profiletest::ReadBytes(tamsin.string()) == good || profiletest::ReadBytes(tamsin.string()).size() == 21630u);
    // "Go on without a profile": the list again; nothing made under the damaged one's name.
    ASSERT_TRUE(Steps(run, window, XK_Down, 1, kRefused)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, list)) << Said(run);
    ASSERT_TRUE(FramesDrawn(window, 30, 30));
    EXPECT_FALSE(fs::exists(hadrik));

    // "Make a new profile" (after the three profiles' rows) under the name offered, then the list
    // again with it signed in, and Back to the profile screen, which shows it; the others stay.
    const int from = ItemWithLabel(LastObserved(observed, list), "Hadrik Oath");
    ASSERT_TRUE(Steps(run, window, XK_Down, 4 - from, list)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kName_)) << Said(run);
    // Profiles exist: the name screen asks for a new one, it does not welcome the player.
    EXPECT_TRUE(WaitUntil([&] { return LastObserved(observed, kName_).find("\"A new profile\"") != std::string::npos; }, 20))
        << LastObserved(observed, kName_);
    EXPECT_EQ(LastObserved(observed, kName_).find("Welcome to Brannoc"), std::string::npos) << LastObserved(observed, kName_);
    ASSERT_TRUE(PressFor(run, window, XK_Return, list)) << Said(run);
    // The row marked signed in, and the name it shows.
    const auto signedInName = [&] {
        const std::string line = LastObserved(observed, list), mark = " (signed in)\"";
        const size_t at = line.find(mark);
        const size_t start = at == std::string::npos ? std::string::npos : line.rfind("\"label\":\"", at);
        return start == std::string::npos ? std::string() : line.substr(start + 9, at - start - 9);
    };
    EXPECT_TRUE(WaitUntil([&] { return !signedInName().empty() && signedInName() != "Tamsin O'Reed"; }, 20))
        << LastObserved(observed, list);
    const std::string made = signedInName();
    ASSERT_FALSE(made.empty());
    ASSERT_TRUE(PressFor(run, window, XK_Escape, screen)) << Said(run);
    EXPECT_TRUE(WaitUntil([&] { return LastObserved(observed, screen).find("Name: " + made) != std::string::npos; }, 20))
        << LastObserved(observed, screen);
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(profiles / made / (made + ".profile")); }, 20)) << made;
    EXPECT_EQ(profiletest::ReadBytes(tamsin.string()).size(), 21630u);
    EXPECT_TRUE(fs::exists(Profile()));
    Close(run);
}

// Without any profile the question before a duel also offers choosing one: the list says there is
// none yet and makes one under the name typed, and the duel's set-up follows.
TEST_F(ProfileNoticeWindow, TheQuestionBeforeADuelOffersTheProfileList)
{
    const char* const keep = "menus.dialog.dlg_profile_ui_profile_needed_to_keep";
    const char* const list = "menus.frontend.profile_list";
    const fs::path observed = home / "ask_observe.jsonl";
    ProgramRun run({"-window", "-instance", Instance("ask"), "-backdrop-at", "0.5", "-observe", observed.string()}, home, "ask");
    ASSERT_TRUE(run.WaitFor(std::string("focus menu: ") + kMain + "\n", 90)) << Said(run);
    const Window window = WaitForWindow(10);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kPicker)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, keep)) << Said(run);
    ASSERT_TRUE(Steps(run, window, XK_Down, 3, keep)) << Said(run); // "Choose a profile"
    ASSERT_TRUE(PressFor(run, window, XK_Return, list)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kName_)) << Said(run); // "Make a new profile"
    // The first profile of all: the name screen welcomes the player.
    EXPECT_TRUE(WaitUntil([&] { return LastObserved(observed, kName_).find("\"Welcome to Brannoc\"") != std::string::npos; }, 20))
        << LastObserved(observed, kName_);
    ASSERT_TRUE(PressFor(run, window, XK_Return, "menus.frontend.duel_setup")) << Said(run);
    EXPECT_TRUE(WaitUntil([&] { return OtherProfiles().size() == 1u; }, 20)) << "the profile is written";
    Close(run);
}

// A refused profile's message also offers choosing another: the list opens (the refused one
// still in it, nothing made in its place) and the profile chosen there is signed in.
TEST_F(ProfileNoticeWindow, ARefusedProfilesMessageLeadsToTheProfileList)
{
    const fs::path profiles = home / "data" / "Brannoc" / "profiles";
    const fs::path alder = profiles / "Alder" / "Alder.profile";
    std::vector<uint8_t> damaged = profiletest::GoldenLocalImage({u"Alder", 1, 2, 3});
    damaged[5] ^= 0x40;
    profiletest::WriteBytes(alder.string(), damaged); // listed first: the one read at the start
    profiletest::WriteBytes((profiles / "Tamsin Reed" / "Tamsin Reed.profile").string(),
                            profiletest::GoldenLocalImage({u"Tamsin Reed", 4, 5, 6}));
    const char* const list = "menus.frontend.profile_list";

    ProgramRun run({"-window", "-instance", Instance("refusedlist"), "-backdrop-at", "0.5"}, home, "refusedlist");
    const Window window = WaitForDialog(run, kRefused);
    if (window == 0u) return;
    ASSERT_TRUE(Steps(run, window, XK_Down, 2, kRefused)) << Said(run); // "Choose a profile"
    ASSERT_TRUE(PressFor(run, window, XK_Return, list)) << Said(run);
    EXPECT_NE(run.Output().find("profile notice answered: continue (done)"), std::string::npos) << Said(run);
    ASSERT_TRUE(Steps(run, window, XK_Down, 1, list)) << Said(run); // Tamsin Reed, after Alder
    const size_t mark = run.Output().size();
    ASSERT_TRUE(PressFor(run, window, XK_Return, kMain)) << Said(run);
    EXPECT_TRUE(WaitAfterMark(run, "profile chosen: Tamsin Reed (signed in)", mark, 20)) << Said(run);
    EXPECT_FALSE(fs::exists(alder)) << "nothing made in the refused one's place";
    EXPECT_EQ(Count(run.Output(), "profile notice: "), 1u) << Said(run);
    Close(run);
}

namespace {

// A copy of our data whose one lesson is short: its welcome box, then it wins its duel.
std::string QuickLessonData(const fs::path& home)
{
    const fs::path data = home / "lesson_data";
    fs::create_directories(data / "Tutorial");
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(BRANNOC_SOURCE_DIR) / "data"))
        if (entry.path().filename() != "Tutorial") fs::copy(entry.path(), data / entry.path().filename(), fs::copy_options::recursive);
    std::ofstream(data / "Tutorial" / "SHORT.xml")
        << R"(<tutorial id="1" name="TUT_GROVE_NAME"><players><human deck="BRANNOC_LESSON_GROVE"/>)"
        << R"(<ai deck="BRANNOC_LESSON_SHORE" personality="ORRIN_DUSKWELL"/><human_plays_first/></players>)"
        << R"(<actions><message title="TUT_GROVE_TITLE" tag="TUT_GROVE_WELCOME"/><wingame/></actions></tutorial>)";
    return data.string();
}

constexpr const char* kKeep = "menus.dialog.dlg_profile_ui_profile_needed_to_keep";
constexpr const char* kLessonQuestion = "menus.dialog.dlg_profile_ui_profile_needed_for_lesson";
constexpr const char* kSinglePlayer = "menus.frontend.single_player";
constexpr const char* kCampaign = "menus.frontend.campaign";
constexpr const char* kTutorial = "menus.frontend.tutorial_menu";
constexpr const char* kMultiplayer = "menus.frontend.multiplayer_menu";

class ProfileQuestionWindow : public ProfileNoticeWindow {
protected:
    // Two profiles in the folder, the first (read at the start) damaged: the refusal's box is
    // answered "Go on without a profile", so none is signed in. Tamsin's image, written.
    std::vector<uint8_t> NoneSignedIn()
    {
        const fs::path profiles = home / "data" / "Brannoc" / "profiles";
        std::vector<uint8_t> damaged = profiletest::GoldenLocalImage({u"Alder", 1, 2, 3});
        damaged[5] ^= 0x40;
        profiletest::WriteBytes((profiles / "Alder" / "Alder.profile").string(), damaged);
        const std::vector<uint8_t> tamsin = profiletest::GoldenLocalImage({u"Tamsin Reed", 4, 5, 6});
        profiletest::WriteBytes((profiles / "Tamsin Reed" / "Tamsin Reed.profile").string(), tamsin);
        return tamsin;
    }
    bool GoOnWithoutOne(ProgramRun& run, Window window)
    {
        return Steps(run, window, XK_Down, 1, kRefused) && PressFor(run, window, XK_Return, kMain);
    }
    // Every profile file of the profiles folder, by name.
    std::vector<std::string> ProfileNames() const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(home / "data" / "Brannoc" / "profiles", error))
            if (entry.path().extension() == ".profile") names.push_back(entry.path().stem().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace

// Profiles in the folder but none signed in (the one read at the start refused, the person went
// on without one): every way that would keep something asks - a network match, a duel, a
// campaign duel (which only a profile keeps: no going on), a lesson, which asks its own question
// though the duel's was answered "go on without saving". Back starts nothing; a profile made at
// the lesson's question keeps the lesson once it is finished.
TEST_F(ProfileQuestionWindow, WithNoneSignedInEachDuelAndLessonAsksFirst)
{
    const fs::path profiles = home / "data" / "Brannoc" / "profiles";
    const std::vector<uint8_t> tamsin = NoneSignedIn();
    const std::string data = QuickLessonData(home);

    ProgramRun run({"-window", "-instance", Instance("none"), "-backdrop-at", "0.5", "-person", "-seed", "3", "-data", data}, home,
                   "none");
    const Window window = WaitForDialog(run, kRefused);
    if (window == 0u) return;
    ASSERT_TRUE(GoOnWithoutOne(run, window)) << Said(run);

    // A network match: asked; Back leaves the multiplayer menu as it was.
    ASSERT_TRUE(OpenFromMain(run, window, 3, kMultiplayer)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kKeep)) << Said(run); // Host
    ASSERT_TRUE(Steps(run, window, XK_Down, 2, kKeep)) << Said(run);   // "Back"
    ASSERT_TRUE(PressFor(run, window, XK_Return, kMultiplayer)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Escape, kMain)) << Said(run);

    // A duel from Play: asked, and gone on without saving.
    ASSERT_TRUE(OpenFromMain(run, window, 1, kPicker)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kKeep)) << Said(run);
    ASSERT_TRUE(Steps(run, window, XK_Down, 1, kKeep)) << Said(run); // "Go on without saving"
    ASSERT_TRUE(PressFor(run, window, XK_Return, "menus.frontend.duel_setup")) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Escape, kPicker)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Escape, kMain)) << Said(run);

    // Single Player opens without the first start's name (there are profiles); the campaign's
    // first duel asks, and Back starts nothing.
    ASSERT_TRUE(OpenFromMain(run, window, 2, kSinglePlayer)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kCampaign)) << Said(run);
    ASSERT_TRUE(Steps(run, window, XK_Down, 1, kCampaign)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kNeeded)) << Said(run);
    ASSERT_TRUE(Steps(run, window, XK_Down, 1, kNeeded)) << Said(run); // "Back"
    ASSERT_TRUE(PressFor(run, window, XK_Return, kCampaign)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Escape, kSinglePlayer)) << Said(run);

    // The lesson asks its own question: Back first, then "Make a profile" under the name offered.
    ASSERT_TRUE(Steps(run, window, XK_Down, 1, kSinglePlayer)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kTutorial)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kLessonQuestion)) << Said(run);
    ASSERT_TRUE(Steps(run, window, XK_Down, 2, kLessonQuestion)) << Said(run); // "Back"
    ASSERT_TRUE(PressFor(run, window, XK_Return, kTutorial)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kLessonQuestion)) << Said(run);
    EXPECT_EQ(run.Output().find("lesson 1 started from the menus"), std::string::npos) << "nothing started unasked";
    ASSERT_TRUE(PressFor(run, window, XK_Return, kName_)) << Said(run); // "Make a profile"
    ASSERT_TRUE(PressOn(run, window, kName_, XK_Return, "lesson 1 started from the menus\n", 30)) << Said(run);
    ASSERT_TRUE(run.WaitFor("lesson box shown: TUT_GROVE_WELCOME\n", 120)) << Said(run);
    const auto finished = [&] { return run.Output().find("lesson 1 finished from the menus") != std::string::npos; };
    ASSERT_TRUE(PressUntil(window, XK_Return, finished, 30, [&] { return !finished(); })) << Said(run);
    EXPECT_NE(run.Output().find("lesson 1 finished from the menus, kept in the profile\n"), std::string::npos) << Said(run);

    // The profile screen of the new profile shows the lesson; Tamsin's stays as it was and the
    // refused file is not replaced.
    const size_t ended = run.Output().find("lesson 1 finished from the menus");
    ASSERT_TRUE(WaitAfterMark(run, std::string("focus menu: ") + kTutorial + "\n", ended, 60)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Escape, kSinglePlayer)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Escape, kMain)) << Said(run);
    ASSERT_TRUE(OpenFromMain(run, window, 5, "menus.frontend.profile")) << Said(run);
    ASSERT_TRUE(run.WaitFor("profile screen: ", 10)) << Said(run);
    const std::string out = run.Output();
    const size_t at = out.rfind("profile screen: ");
    const std::string line = out.substr(at, out.find('\n', at) - at);
    EXPECT_NE(line.find("Lessons finished: 1 of 1"), std::string::npos) << line;
    EXPECT_EQ(line.find("Tamsin Reed"), std::string::npos) << line;
    EXPECT_TRUE(WaitUntil([&] { return ProfileNames().size() == 2u; }, 20));
    EXPECT_FALSE(fs::exists(profiles / "Alder" / "Alder.profile"));
    EXPECT_TRUE(profiletest::ReadBytes((profiles / "Tamsin Reed" / "Tamsin Reed.profile").string()) == tamsin);
    Close(run);
}

// With none signed in the campaign's duels are neither open nor locked: each reads as asking for
// a profile, and the text beside says where the road's progress is kept. Choosing the second duel
// asks; a profile made there is a new one, for which the second duel is locked (said), and the
// list then reads as that profile's road: the first open, the rest locked.
TEST_F(ProfileQuestionWindow, CampaignDuelsWithoutAProfileReadAsAskingForOne)
{
    NoneSignedIn();
    const fs::path observed = home / "campaign_observe.jsonl";
    ProgramRun run({"-window", "-instance", Instance("road"), "-backdrop-at", "0.5", "-observe", observed.string()}, home, "road");
    const Window window = WaitForDialog(run, kRefused);
    if (window == 0u) return;
    ASSERT_TRUE(GoOnWithoutOne(run, window)) << Said(run);
    ASSERT_TRUE(OpenFromMain(run, window, 2, kSinglePlayer)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kCampaign)) << Said(run);
    ASSERT_TRUE(Steps(run, window, XK_Down, 1, kCampaign)) << Said(run); // the first duel
    // The duels' rows whose label ends in the state (the line lists each text again without its place).
    const auto states = [&](const std::string& state) { return Count(LastObserved(observed, kCampaign), ": " + state + "\",\"x\""); };
    const std::string says = "The road's progress is kept in a profile";
    EXPECT_TRUE(WaitUntil([&] { return states("asks for a profile") == 6u && LastObserved(observed, kCampaign).find(says) != std::string::npos; },
                          20))
        << LastObserved(observed, kCampaign);
    EXPECT_EQ(states("locked"), 0u) << LastObserved(observed, kCampaign);
    EXPECT_EQ(states("open"), 0u) << LastObserved(observed, kCampaign);
    EXPECT_NE(ItemWithLabel(LastObserved(observed, kCampaign), "Mirewater Ferry: asks for a profile"), 0) << LastObserved(observed, kCampaign);

    ASSERT_TRUE(Steps(run, window, XK_Down, 1, kCampaign)) << Said(run); // the second
    ASSERT_TRUE(PressFor(run, window, XK_Return, kNeeded)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kName_)) << Said(run);                    // "Make a profile"
    ASSERT_TRUE(PressFor(run, window, XK_Return, "menus.dialog.dlg_unlock")) << Said(run); // the name offered
    EXPECT_TRUE(WaitUntil([&] { return ProfileNames().size() == 2u; }, 20)) << "the new profile is written beside Tamsin's";
    EXPECT_TRUE(WaitUntil([&] { return LastObserved(observed, "menus.dialog.dlg_unlock").find("Win the duel before it first.") != std::string::npos; },
                          20))
        << LastObserved(observed, "menus.dialog.dlg_unlock");
    ASSERT_TRUE(PressFor(run, window, XK_Return, kCampaign)) << Said(run);
    EXPECT_TRUE(WaitUntil([&] { return states("open") == 1u && states("locked") == 5u; }, 20)) << LastObserved(observed, kCampaign);
    EXPECT_NE(ItemWithLabel(LastObserved(observed, kCampaign), "Mirewater Ferry: open"), 0) << LastObserved(observed, kCampaign);
    EXPECT_EQ(states("asks for a profile"), 0u) << LastObserved(observed, kCampaign);
    Close(run);
}

// A lesson taken without saving, with none signed in: its end says it was not kept and why, and
// the same run's next lesson is not asked again; nothing is written to either profile file.
TEST_F(ProfileQuestionWindow, ALessonTakenWithoutSavingSaysItWasNotKept)
{
    const std::vector<uint8_t> tamsin = NoneSignedIn();
    const std::string data = QuickLessonData(home);
    const fs::path observed = home / "unsaved_observe.jsonl";
    ProgramRun run({"-window", "-instance", Instance("unsaved"), "-backdrop-at", "0.5", "-person", "-seed", "3", "-data", data,
                    "-observe", observed.string()},
                   home, "unsaved");
    const Window window = WaitForDialog(run, kRefused);
    if (window == 0u) return;
    ASSERT_TRUE(GoOnWithoutOne(run, window)) << Said(run);
    ASSERT_TRUE(OpenFromMain(run, window, 2, kSinglePlayer)) << Said(run);
    ASSERT_TRUE(Steps(run, window, XK_Down, 1, kSinglePlayer)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kTutorial)) << Said(run);
    // The lesson is offered as one not yet taken (not locked: it needs no profile to be played).
    EXPECT_TRUE(WaitUntil([&] { return ItemWithLabel(LastObserved(observed, kTutorial), "First Steps in the Grove: not yet taken") != 0; },
                          20))
        << LastObserved(observed, kTutorial);
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE(time);
        const size_t mark = run.Output().size();
        const char* const from = time == 1 ? kLessonQuestion : kTutorial;
        if (time == 1) {
            ASSERT_TRUE(PressFor(run, window, XK_Return, kLessonQuestion)) << Said(run);
            ASSERT_TRUE(Steps(run, window, XK_Down, 1, kLessonQuestion)) << Said(run); // "Go on without saving"
        }
        ASSERT_TRUE(PressOn(run, window, from, XK_Return, "lesson 1 started from the menus\n", 30)) << Said(run);
        if (time == 2) {
            EXPECT_EQ(run.Output().find("focus menu: " + std::string(kLessonQuestion), mark), std::string::npos) << "asked once a run";
        }
        ASSERT_TRUE(WaitAfterMark(run, "lesson box shown: TUT_GROVE_WELCOME\n", mark, 120)) << Said(run);
        const auto finished = [&] { return run.Output().find("lesson 1 finished from the menus", mark) != std::string::npos; };
        ASSERT_TRUE(PressUntil(window, XK_Return, finished, 30, [&] { return !finished(); })) << Said(run);
        const size_t ended = run.Output().find("lesson 1 finished from the menus", mark);
        EXPECT_EQ(run.Output().find("lesson 1 finished from the menus, not kept: no profile is signed in\n", mark), ended) << Said(run);
        ASSERT_TRUE(WaitAfterMark(run, std::string("focus menu: ") + kTutorial + "\n", ended, 60)) << Said(run);
    }
    Close(run);
    EXPECT_EQ(ProfileNames(), (std::vector<std::string>{"Tamsin Reed"}));
    EXPECT_TRUE(profiletest::ReadBytes((home / "data" / "Brannoc" / "profiles" / "Tamsin Reed" / "Tamsin Reed.profile").string()) ==
                tamsin);
}

// No profile at all (a fresh home): Single Player, whose campaign and lessons only a profile
// keeps, asks the name first; Escape makes none and it is asked again; a network match asks
// the profile question.
TEST_F(ProfileQuestionWindow, AFreshHomeAsksBeforeSinglePlayerAndANetworkMatch)
{
    ProgramRun run({"-window", "-instance", Instance("freshsp"), "-backdrop-at", "0.5"}, home, "freshsp");
    ASSERT_TRUE(run.WaitFor(std::string("focus menu: ") + kMain + "\n", 90)) << Said(run);
    const Window window = WaitForWindow(10);
    ASSERT_NE(window, 0u);
    for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(time);
        ASSERT_TRUE(OpenFromMain(run, window, 2, kName_)) << Said(run);
        ASSERT_TRUE(PressFor(run, window, XK_Escape, kMain)) << Said(run);
    }
    EXPECT_TRUE(ProfileNames().empty());
    EXPECT_EQ(run.Output().find(std::string("focus menu: ") + kSinglePlayer), std::string::npos) << Said(run);
    ASSERT_TRUE(OpenFromMain(run, window, 3, kMultiplayer)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kKeep)) << Said(run);
    ASSERT_TRUE(Steps(run, window, XK_Down, 2, kKeep)) << Said(run); // "Back"
    ASSERT_TRUE(PressFor(run, window, XK_Return, kMultiplayer)) << Said(run);
    EXPECT_TRUE(ProfileNames().empty());
    Close(run);
}

// A profile the game wrote whose stored difficulty was changed to 9 (its checksum made whole
// again): the next start loads it, the difficulty put right to 3, and says so in a box naming
// the value and the file; "Go on" leaves it loaded, and nothing is set aside.
TEST_F(ProfileQuestionWindow, ValuesPutRightOnReadingAreSaid)
{
    // The save slots are packed (their total, then each slot's size and bytes, padded to 4) into
    // the settings block's blobs of 1000 bytes, 1028 apart from its byte 1112; the options are
    // the second slot.
    const auto inFile = [](size_t packed) { return 72 + 1112 + (packed / 1000) * 1028 + packed % 1000; };
    std::vector<uint8_t> read;
    const auto optionsByte = [&](size_t option) {
        const size_t first = inFile(4);
        const size_t size = first + 4 <= read.size() ? size_t(read[first]) | size_t(read[first + 1]) << 8 : 0;
        return inFile(8 + (size + 3) / 4 * 4 + 4 + option);
    };
    fs::path file;
    {
        // A profile made at the deck editor's question: the editor's deck choice writes its options.
        ProgramRun run({"-window", "-instance", Instance("make"), "-backdrop-at", "0.5"}, home, "make");
        ASSERT_TRUE(run.WaitFor(std::string("focus menu: ") + kMain + "\n", 90)) << Said(run);
        const Window window = WaitForWindow(10);
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(OpenFromMain(run, window, 1, kPicker)) << Said(run);
        ASSERT_TRUE(Steps(run, window, XK_Down, 3, kPicker)) << Said(run);
        ASSERT_TRUE(PressFor(run, window, XK_Return, kNeeded)) << Said(run);
        ASSERT_TRUE(PressFor(run, window, XK_Return, kName_)) << Said(run);
        ASSERT_TRUE(PressFor(run, window, XK_Return, "menus.frontend.deck_choice")) << Said(run);
        ASSERT_TRUE(PressFor(run, window, XK_Return, "menus.frontend.deck_editor")) << Said(run);
        ASSERT_TRUE(WaitUntil(
            [&] {
                const std::vector<std::string> names = ProfileNames();
                if (names.size() != 1u) return false;
                file = home / "data" / "Brannoc" / "profiles" / names[0] / (names[0] + ".profile");
                read = profiletest::ReadBytes(file.string());
                return read.size() == 21630u && read[optionsByte(OptionsAt::VALID)] == 1;
            },
            20))
            << "the profile's options written";
        Close(run);
    }
    std::vector<uint8_t> bytes = profiletest::ReadBytes(file.string());
    ASSERT_EQ(bytes.size(), 21630u);
    read = bytes;
    const size_t at = optionsByte(OptionsAt::AI_DIFFICULTY);
    ASSERT_LE(bytes[at], 3u) << "the difficulty as the game wrote it";
    bytes[at] = 9;
    profiletest::PutU32(bytes, 4, qv_Fnv1a_32(bytes.data() + 8, PROFILE_PAYLOAD_SIZE));
    profiletest::WriteBytes(file.string(), bytes);

    ProgramRun run({"-window", "-instance", Instance("repaired"), "-backdrop-at", "0.5"}, home, "repaired");
    const Window window = WaitForDialog(run, "menus.dialog.dlg_profile_ui_savegame_repaired");
    if (window == 0u) return;
    const std::string out = run.Output();
    const size_t said = out.find("profile notice: UI_SAVEGAME_REPAIRED");
    ASSERT_NE(said, std::string::npos) << Said(run);
    const std::string line = out.substr(said, out.find('\n', said) - said);
    EXPECT_NE(line.find("difficulty 9"), std::string::npos) << line;
    EXPECT_NE(line.find(file.string()), std::string::npos) << line;
    ASSERT_TRUE(PressFor(run, window, XK_Return, kMain)) << Said(run); // "Go on"
    EXPECT_NE(run.Output().find("profile notice answered: continue (done)"), std::string::npos) << Said(run);
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".corrupt-"), std::string::npos) << entry.path();
    // Signed in: the profile screen opens without a question.
    ASSERT_TRUE(OpenFromMain(run, window, 5, "menus.frontend.profile")) << Said(run);
    EXPECT_EQ(Count(run.Output(), "profile notice: "), 1u) << Said(run);
    Close(run);
}

// A refused profile the person went on without is said again at the next start (its copy still
// kept aside, nothing made under its name in between); "Start a new profile" there makes one in
// its place, which the start after loads without a word, the kept copy staying where it was said.
TEST_F(ProfileNoticeWindow, ARefusedProfileIsSaidAgainAtEachStartUntilThePersonChooses)
{
    std::vector<uint8_t> damaged = profiletest::GoldenLocalImage({u"Ruvizu ZiRizu", 1, 2, 3});
    damaged[5] ^= 0x40;
    profiletest::WriteBytes(Profile().string(), damaged);
    const auto start = [&](const std::string& name) {
        auto run = std::make_unique<ProgramRun>(std::vector<std::string>{"-window", "-instance", Instance(name), "-backdrop-at", "0.5"},
                                                home, name);
        return run;
    };
    std::string keptAt;
    {
        auto run = start("first");
        const Window window = WaitForDialog(*run, kRefused);
        if (window == 0u) return;
        ASSERT_EQ(Kept().size(), 1u);
        keptAt = Kept()[0].string();
        ASSERT_TRUE(Steps(*run, window, XK_Down, 1, kRefused)) << Said(*run); // "Go on without a profile"
        ASSERT_TRUE(PressFor(*run, window, XK_Return, kMain)) << Said(*run);
        Close(*run);
    }
    EXPECT_FALSE(fs::exists(Profile())) << "nothing made under its name";
    {
        auto run = start("second");
        const Window window = WaitForDialog(*run, kRefused);
        if (window == 0u) return;
        const std::string out = run->Output();
        EXPECT_NE(out.find("profile notice: UI_SAVEGAME_CORRUPT, " + keptAt + " (it was refused when it was last loaded)"),
                  std::string::npos)
            << Said(*run);
        EXPECT_EQ(out.find("focus menu: " + std::string(kName_)), std::string::npos) << "no new name asked in its place";
        // "Start a new profile".
        ASSERT_TRUE(PressFor(*run, window, XK_Return, kMain)) << Said(*run);
        EXPECT_NE(run->Output().find("profile notice answered: new (done)"), std::string::npos) << Said(*run);
        EXPECT_TRUE(WaitUntil([&] { return profiletest::ReadBytes(Profile().string()).size() == 21630u; }, 20));
        Close(*run);
    }
    {
        auto run = start("third");
        ASSERT_TRUE(run->WaitFor(std::string("focus menu: ") + kMain + "\n", 90)) << Said(*run);
        // The menu answers keys (a waiting notice would be over it by now).
        const Window window = WaitForWindow(10);
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(Step(*run, window, XK_Down, kMain)) << Said(*run);
        EXPECT_EQ(LastFocus(run->Output()), kMain);
        EXPECT_EQ(run->Output().find("profile notice: "), std::string::npos) << Said(*run);
        Close(*run);
    }
    ASSERT_EQ(Kept().size(), 1u);
    EXPECT_EQ(Kept()[0].string(), keptAt);
    EXPECT_TRUE(profiletest::ReadBytes(keptAt) == damaged) << "the kept copy as it was";
}

// What a save killed half-way left beside a profile is gone once the game has started: its
// temporary, and the backup's link made before the rename (the same file as the profile); the
// profile loads as it was, with nothing to say.
TEST_F(ProfileNoticeWindow, WhatAKilledSaveLeftIsGoneAtTheNextStart)
{
    const std::vector<uint8_t> good = profiletest::GoldenLocalImage({u"Ruvizu ZiRizu", 1, 2, 3});
    const std::vector<uint8_t> backup = profiletest::GoldenLocalImage({u"Ruvizu ZiRizu", 4, 5, 6});
    profiletest::WriteBytes(Profile().string(), good);
    profiletest::WriteBytes(Profile().string() + ".bak", backup);
    profiletest::WriteBytes(Profile().string() + ".tmp", std::vector<uint8_t>(5000, 1));
    fs::create_hard_link(Profile(), Profile().string() + ".bak.tmp");

    ProgramRun run({"-window", "-instance", Instance("leftovers"), "-backdrop-at", "0.5"}, home, "leftovers");
    ASSERT_TRUE(run.WaitFor(std::string("focus menu: ") + kMain + "\n", 90)) << Said(run);
    const Window window = WaitForWindow(10);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(Step(run, window, XK_Down, kMain)) << Said(run);
    EXPECT_FALSE(fs::exists(Profile().string() + ".tmp"));
    EXPECT_FALSE(fs::exists(Profile().string() + ".bak.tmp"));
    EXPECT_TRUE(profiletest::ReadBytes(Profile().string() + ".bak") == backup);
    EXPECT_EQ(run.Output().find("profile notice: "), std::string::npos) << Said(run);
    EXPECT_TRUE(Kept().empty());
    Close(run);
    EXPECT_EQ(profiletest::ReadBytes(Profile().string()).size(), 21630u);
}
