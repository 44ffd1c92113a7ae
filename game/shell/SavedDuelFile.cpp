/*
 * Turns a saved duel into a running one that the caller owns. Both entry points give a local
 * RestoringHost to CDuel's restore code, and the host builds the duel in InitDuelPresentation. It
 * owns the duel until success moves it out; on failure the duel goes with the host and error gets
 * the reason.
 */
#include "game/shell/SavedDuelFile.h"

#include "engine/data/File.h"
#include "rules/duel/Duel.h"
#include "rules/duel/SavedDuel.h"

namespace {

// The application's side of a restore: the saved set-up becomes a running duel of the services.
class RestoringHost : public VOR::CHeadlessSavedDuelHost {
public:
    explicit RestoringHost(const VOR::DuelServices& services) : m_services(services) {}
    VOR::CDuel* InitDuelPresentation(const VOR::CDuelConfig& setup) override
    {
        // A failed Create returns null from here and leaves its reason for GetBuildError.
        duel = VOR::CDuel::Create(setup, m_services, m_buildError);
        if (duel) duel->SetRunning(true);
        return duel.get();
    }
    std::string GetBuildError() const override { return m_buildError; }
    void DropRestoredDuel() override { duel.reset(); }
    std::unique_ptr<VOR::CDuel> duel;

private:
    // Held by reference: the services must outlive the host.
    const VOR::DuelServices& m_services;
    std::string m_buildError;
};

} // namespace

std::unique_ptr<VOR::CDuel> RestoreSavedDuelFile(const std::string& path, const VOR::DuelServices& services,
                                                 std::string& error)
{
    std::vector<uint8_t> image;
    std::string why;
    if (!qv_File_ReadAll(path, image, QV_FILE_LOAD_MAX, why)) {
        error = "the saved duel " + path + " cannot be read: " + why;
        return nullptr;
    }
    RestoringHost host(services);
    host.SetRestoring(true);
    const int32_t status = VOR::CDuel::RestoreFromSaveBuffer(image.data(), image.size(), host, &why);
    host.SetRestoring(false);
    // Status 0 is not enough, the host must also hold a duel. In that case why may be empty, hence
    // the fallback text.
    if (status != 0 || !host.duel) {
        error = "the saved duel " + path + " does not restore: " + (why.empty() ? "no duel in it" : why);
        return nullptr;
    }
    // The move must be written out, since a member of a local is not moved implicitly on return.
    return std::move(host.duel);
}

std::unique_ptr<VOR::CDuel> RestoreGraphicalTestScene(const std::string& folder, const VOR::DuelServices& services,
                                                      std::string& error)
{
    RestoringHost host(services);
    host.folder = folder;
    std::string why;
    // The loader finds and reads the scene itself, starting from host.folder, so no image is read
    // here.
    if (!VOR::CDuel::LoadGraphicalTestScene(host, &why) || !host.duel) {
        error = std::string("the graphical test scene ") + VOR::CDuel::TEST_SCENE_NAME + " under '" + folder +
                "' is not there or does not restore: " + (why.empty() ? std::string("no duel in it") : why);
        return nullptr;
    }
    return std::move(host.duel);
}
