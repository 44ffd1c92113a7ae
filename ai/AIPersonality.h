// A computer opponent's persona: its face (name and description keys, avatar, lobby and card
// images, music, favoured and display decks) and its judgement (the search time factors and the
// evaluation weights it inherits from VOR::CPersonaWeights). Personas are read from CONFIG XML
// files by AIPersonalityManager; a persona file names only the keys it changes and inherits the
// rest from the default persona it was copied from.
//
// What a caller must know:
// - Read keeps every field whose key the file lacks, except the two deck names (emptied) and
//   "INCLUDED_IN_CUSTOM_DUEL" (true).
// - The avatar image is a counted engine image the persona holds one reference to; the manager
//   releases it (ReleaseImages, Destroy). Copies of a persona share no image.
// - Bind is how a duel's player gets its persona: the deck's, else the default persona id.
#pragma once

#include "rules/duel/PersonaWeights.h"

#include <cstdint>
#include <string>

struct qvImage;
namespace QV {
class CConfigFile;
}
namespace VOR {
class CDuel;
class CPlayer;
} // namespace VOR

class AIPersonality;

// What a player set-up keeps of its persona.
struct AIPersonalityBinding {
    AIPersonality* persona = nullptr;
    VOR::CDuel* duel = nullptr;
    VOR::CPlayer* player = nullptr;
};

class AIPersonality : public VOR::CPersonaWeights {
public:
    static constexpr const wchar_t* DEFAULT_ID = L"Q77_DEFAULT_PERSONALITY";
    static constexpr const char* IMAGE_PREFIX = "Art_Assets\\Textures\\starwardens\\";
    // The shipped deck a persona favours when its file names none.
    static constexpr const wchar_t* DEFAULT_FAVOURED_DECK = L"BRANNOC_EMBERGROVE";

    AIPersonality();
    ~AIPersonality();
    // A copy holds the same weights and strings but no avatar image and no cached name.
    AIPersonality(const AIPersonality& other);
    AIPersonality& operator=(const AIPersonality&) = delete;

    // Reads one CONFIG XML file over the current values; false when it could not be read (the
    // values stay as they were).
    bool Read(const char* path);
    // Reads a file's text already in memory (the source names it in reports).
    bool ReadText(const char* text, size_t length, const char* source);

    // Fills the player's binding: deckPersona, else the persona with DEFAULT_ID (none when no
    // persona has it). In the main duel the persona's avatar image is loaded when it has none.
    static void Bind(AIPersonality* deckPersona, VOR::CDuel& duel, AIPersonalityBinding& binding,
                     VOR::CPlayer& player);

    // The name key looked up in the text tables on the first call, then cached.
    const std::wstring& GetLocalisedName();

    // ---- images -------------------------------------------------------------------------------
    qvImage* GetAvatarImage() const { return m_avatar; }
    // Loads the avatar from the medium avatar image path when the persona has none.
    void EnsureAvatarImage();
    void ReleaseImage();

    // ---- face ---------------------------------------------------------------------------------
    const std::wstring& GetId() const { return m_id; }
    void SetId(const std::wstring& id) { m_id = id; }
    const std::string& GetSourceFile() const { return m_sourceFile; }
    void SetSourceFile(const std::string& path) { m_sourceFile = path; }
    const std::wstring& GetFavouredDeck() const { return m_favouredDeck; }
    void SetFavouredDeck(const std::wstring& deck) { m_favouredDeck = deck; }
    const std::wstring& GetDisplayDeck() const { return m_displayDeck; }
    void SetDisplayDeck(const std::wstring& deck) { m_displayDeck = deck; }
    int32_t GetContentPack() const { return m_contentPack; }
    void SetContentPack(int32_t pack) { m_contentPack = pack; }
    bool IsIncludedInCustomDuel() const { return m_includedInCustomDuel; }
    const std::string& GetLargeAvatarPath() const { return m_largeAvatar; }
    void SetLargeAvatarPath(const std::string& path) { m_largeAvatar = path; }
    const std::string& GetLobbyImagePath() const { return m_lobbyImage; }
    void SetLobbyImagePath(const std::string& path) { m_lobbyImage = path; }
    const std::string& GetMediumAvatarPath() const { return m_mediumAvatar; }
    void SetMediumAvatarPath(const std::string& path) { m_mediumAvatar = path; }
    const std::string& GetSmallAvatarPath() const { return m_smallAvatar; }
    void SetSmallAvatarPath(const std::string& path) { m_smallAvatar = path; }
    const std::string& GetSmallLockedAvatarPath() const { return m_smallLockedAvatar; }
    void SetSmallLockedAvatarPath(const std::string& path) { m_smallLockedAvatar = path; }
    const std::wstring& GetMusic() const { return m_music; }
    const std::wstring& GetDescriptionKey() const { return m_descriptionKey; }
    const std::wstring& GetNameKey() const { return m_nameKey; }
    // A copy made for another file starts without a cached name.
    void ForgetLocalisedName();

private:
    void readFrom(const QV::CConfigFile& file);

    std::wstring m_id;
    std::wstring m_localisedName;
    bool m_nameCached = false;
    std::wstring m_favouredDeck = DEFAULT_FAVOURED_DECK;
    std::wstring m_displayDeck;
    int32_t m_contentPack = 0;
    bool m_includedInCustomDuel = true;
    qvImage* m_avatar = nullptr;
    std::string m_largeAvatar;
    std::string m_lobbyImage;
    std::string m_mediumAvatar;
    std::string m_smallAvatar;
    std::string m_smallLockedAvatar;
    std::wstring m_music;
    std::wstring m_descriptionKey;
    std::wstring m_nameKey;
    std::string m_sourceFile;
};
