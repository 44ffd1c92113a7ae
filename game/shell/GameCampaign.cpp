// The campaign's reach into the game: encounters started from their saved duels, the
// application record, the backdrop's plane, the duel's difficulty row for the match results and
// the profile saves the rewards ask for.
#include "game/shell/Game.h"

#include "engine/data/File.h"
#include "engine/system/Console.h"
#include "engine/system/Utf.h"
#include "game/player/Player.h"
#include "game/player/PlayerSlots.h"
#include "game/shell/FrontEndFrame.h"
#include "rules/duel/Duel.h"

#include <algorithm>

void CGame::bindCampaignHooks()
{
    CampaignHooks& hooks = m_campaigns.hooks;
    hooks.startEncounter = [this](int32_t id, bool sealed) {
        // The match stays chosen when its encounter is missing: the menus show it as started.
        std::string error;
        if (!m_flow.StartEncounter(id, sealed, &error)) {
            qv_Console_PrintError("encounter %d does not start: %s", id, error.c_str());
            return;
        }
        holdForCampaignIntro();
    };
    hooks.setApplicationRecord = [this](int32_t gameType, int32_t position) {
        if (gameType >= 0) m_flow.gameType = gameType;
        m_flow.challengePosition = position;
    };
    // The match's world when the backdrop has it, else the backdrop's own again (its camera path
    // starts over).
    hooks.selectPlane = [this] {
        const CampaignMatch2* match = m_campaigns.PlayingMatch();
        if (m_frontEnd) m_frontEnd->SelectBackdropPlane(match ? match->plane : -1);
    };
    // A result is the level the duel's computer played at.
    hooks.aiDifficulty = [this] { return m_duel ? m_duel->GetDifficultyRow() : 0; };
    // The frame's save step packs what the rewards changed (the seat-0 player's progress, the
    // primary player's awards) into the profiles and writes them.
    hooks.requestProfileSave = [this] {
        if (m_slots) m_slots->RequestProfileSave();
    };
}

bool CGame::loadEncounterDuel(int32_t id, int32_t gameType, std::string& error)
{
    const auto& list = m_challenges.Encounters();
    const auto found = std::find_if(list.begin(), list.end(), [id](const campaign::ChallengeRecord& r) { return r.id == id; });
    if (found == list.end()) {
        error = "no encounter " + std::to_string(id);
        return false;
    }
    if (found->save_file.empty()) {
        error = "encounter " + std::to_string(id) + " names no saved duel";
        return false;
    }
    if (s_loading.load() || m_loadedDuel) {
        error = "a duel is loading already";
        return false;
    }
    const std::string path = qv_File_ResolvePath(qv_WStrToUtf8(found->save_file));
    if (path.empty()) {
        error = "the saved duel of encounter " + std::to_string(id) + " is outside the data";
        return false;
    }
    m_challenges.Select(id, true, 0);
    if (!loadSavedDuel(path, gameType)) {
        m_challenges.Stop();
        error = "no loading thread could start";
        return false;
    }
    return true;
}
