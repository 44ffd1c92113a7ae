#include "game/player/PlayerData.h"

#include "game/player/PlayerSlots.h"
#include "game/player/UserOptions.h"

const Player* CPlayerData::SeatPlayer(int32_t controllerIndex) const
{
    if (controllerIndex < 0 || controllerIndex >= 4) return nullptr;
    const Player* p = m_slots.GetPlayer(m_slots.Seats()[static_cast<size_t>(controllerIndex)]);
    return p && p->loaded ? p : nullptr;
}

int32_t CPlayerData::PrimaryDifficulty() const
{
    const Player* p = m_slots.FindPlayerSlot(0, false);
    if (!p || !p->options) return -1;
    return p->options->Byte(OptionsAt::AI_DIFFICULTY);
}

bool CPlayerData::HasProfile(int32_t controllerIndex) const { return SeatPlayer(controllerIndex) != nullptr; }

bool CPlayerData::GetProfileOptions(int32_t controllerIndex, VOR::ProfileOptions& options) const
{
    const Player* p = SeatPlayer(controllerIndex);
    if (!p || !p->options) return false;
    options.word = p->options->OptionFlagsA();
    options.firstSort = p->options->Byte(OptionsAt::FIRST_SORT);
    options.secondSort = p->options->Byte(OptionsAt::SECOND_SORT);
    return true;
}
