/*
 * Looks cards up by name and builds drawable card faces from them, handing out only the face's
 * root lump. BuildModel finds the card's specification, sets up the shared art, layout and font on
 * first need, and keeps each card's object and model in m_cards. ReleaseModel and ModelOf find
 * that entry again by the lump's pointer. Entries not given back go with the destructor, which
 * then drops the shared face parts.
 */
#include "game/ScreenshotCardContent.h"

#include "game/LanguageSwitch.h"

#include "game/gfx/board/BoardResources.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardFace.h"
#include "game/gfx/settings/GfxSettings.h"

#include "engine/data/ConfigFile.h"
#include "engine/data/File.h"
#include "engine/render/Font.h"
#include "engine/scene/Lump.h"
#include "engine/system/Console.h"
#include "engine/system/Utf.h"
#include "rules/cards/CardFileReader.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/cards/DataLoader.h"
#include "rules/cards/Deck.h"
#include "rules/duel/Object.h"

#include <utility>

namespace {

// 1,048,576 bytes, the size limit given to the read of the card layout file.
constexpr size_t LAYOUT_FILE_LIMIT = 1u << 20;
constexpr const char* CARD_FONT = "\\Art_Assets\\fonts\\card_sans";

// The card of that name, read from its card file when it is not loaded yet.
VOR::CardSpecPtr FindSpec(const std::string& name)
{
    VOR::CDataLoader* loader = VOR::CDataLoader::Instance();
    if (!loader || name.empty()) return {};
    for (const VOR::CardSpecPtr& spec : loader->GetLoadedCards())
        if (spec && spec->GetCardName() == name) return spec;
    // The answer's name is compared again, so a card returned under another name counts as not
    // found.
    VOR::CardSpecPtr spec = loader->GetCard(qv_Utf8ToWStr(name), VOR::CARD_LOAD_DISPLAY);
    return spec && spec->GetCardName() == name ? spec : VOR::CardSpecPtr{};
}

} // namespace

// The model is built from the object, so the object is declared first: members are destroyed in
// reverse order and the model goes before what it was built on.
struct DataSetScreenshotContent::Card {
    std::unique_ptr<VOR::CObject> object;
    std::unique_ptr<GFX::CCard> model;
};

DataSetScreenshotContent::DataSetScreenshotContent() = default;

DataSetScreenshotContent::DataSetScreenshotContent(Options options) : m_options(std::move(options)) {}

DataSetScreenshotContent::~DataSetScreenshotContent() { releaseFaces(); }

// Tries once only: m_tried stays set after a failure, so later calls answer false at once without
// repeating the work or the console line.
bool DataSetScreenshotContent::loadFaces()
{
    if (m_tried) return m_faces != nullptr;
    m_tried = true;
    std::string why;
    // Kept in a member because releaseFaces must unmount the same root.
    m_artRoot = m_options.artRoot.empty() ? GFX::BoardArtRoot() : m_options.artRoot;
    m_mounted = GFX::MountBoardArt(m_artRoot, why);
    if (!m_mounted) {
        qv_Console_PrintLine("Screenshots: no card art: %s", why.c_str());
        return false;
    }
    std::vector<uint8_t> bytes;
    const std::string& file = m_options.cardLayoutFile;
    // A path starting with "/" is used as it stands; any other goes through the engine's path
    // lookup.
    const std::string path = !file.empty() && file[0] == '/' ? file : qv_File_ResolvePath(file);
    if (!qv_File_ReadAll(path, bytes, LAYOUT_FILE_LIMIT, why)) {
        qv_Console_PrintLine("Screenshots: %s cannot be read: %s", file.c_str(), why.c_str());
        return false;
    }
    m_layout = std::make_unique<QV::CConfigFile>(reinterpret_cast<const char*>(bytes.data()), bytes.size(), file.c_str());
    if (!m_layout->IsRead()) {
        qv_Console_PrintLine("Screenshots: %s cannot be used: %s", file.c_str(), m_layout->ReadError().c_str());
        m_layout.reset();
        return false;
    }
    m_resources = std::make_unique<GFX::BoardResources>();
    m_settings = std::make_unique<GFX::GfxSettings>(m_resources.get());
    m_settings->Load(m_layout.get());
    m_font = qv_Font_Load(CARD_FONT);
    // The default font is only borrowed: m_font stays null then, so releaseFaces does not release
    // it.
    m_faces = std::make_unique<GFX::CardFaces>(*m_resources, *m_settings, m_font ? m_font : qv_Font_GetDefault());
    return true;
}

// Takes things down in the reverse of loadFaces' order, since the faces refer to the settings and
// resources. The checks on resources, font and mount cover a load that stopped early.
void DataSetScreenshotContent::releaseFaces()
{
    {
        // The inner block ends this scope before m_faces is destroyed below.
        const GFX::ScopedFaceBuilder use(m_faces.get());
        for (const auto& card : m_cards)
            if (card->model && card->model->face && card->model->face->root) qv_Lump_Detach(card->model->face->root);
        m_cards.clear(); // each face goes with its model
    }
    m_faces.reset();
    m_settings.reset();
    m_layout.reset();
    if (m_resources) m_resources->ReleaseAll();
    m_resources.reset();
    if (m_font) qv_Font_Release(m_font);
    m_font = nullptr;
    if (m_mounted) GFX::UnmountBoardArt(m_artRoot);
    m_mounted = false;
}

bool DataSetScreenshotContent::HasCard(const std::string& name) { return FindSpec(name) != nullptr; }

bool DataSetScreenshotContent::DeckCards(const std::string& deck, std::vector<std::string>& out)
{
    // An unknown deck leaves the caller's list untouched; a known one replaces it, one base name
    // per main-card entry.
    std::shared_ptr<VOR::CDeckDefinition> definition = VOR::CDeckTable::Instance().FindDeck(qv_Utf8ToWStr(deck));
    if (!definition) return false;
    out.clear();
    for (const auto& entry : definition->GetMainCards())
        out.push_back(qv_WStrToUtf8(VOR::ParseCardNameMarkers(entry.second.name).baseName));
    return true;
}

std::vector<std::string> DataSetScreenshotContent::AllCards()
{
    std::vector<std::string> names;
    if (VOR::CDataLoader* loader = VOR::CDataLoader::Instance())
        for (const VOR::CardSpecPtr& spec : loader->GetLoadedCards())
            if (spec && !spec->GetCardName().empty()) names.push_back(spec->GetCardName());
    return names;
}

// A card that is both types answers 5, as plane is tested first; an unknown card answers 0 like an
// ordinary one.
int DataSetScreenshotContent::DisplayKind(const std::string& name)
{
    VOR::CardSpecPtr spec = FindSpec(name);
    const VOR::CCardType* types = spec ? spec->GetCharacteristics().GetCardType() : nullptr;
    if (types && types->HasType(VOR::CARD_TYPE_PLANE)) return 5;
    if (types && types->HasType(VOR::CARD_TYPE_PHENOMENON)) return 6;
    return 0;
}

// Each call builds a new model, even for a repeated name. The lump remains owned by m_cards and is
// valid until ReleaseModel or the destructor.
QV::Lump* DataSetScreenshotContent::BuildModel(const std::string& name)
{
    VOR::CardSpecPtr spec = FindSpec(name);
    if (!spec || !loadFaces()) return nullptr;
    auto card = std::make_unique<Card>();
    // The card's number is its orrery id, else its art id (the specification keeps it).
    card->object = std::make_unique<VOR::CObject>(nullptr, spec, nullptr, VOR::ObjectId(spec->GetOrreryNumber()), true, 0, false);
    const GFX::ScopedFaceBuilder use(m_faces.get());
    card->model = std::make_unique<GFX::CCard>(*card->object, nullptr);
    card->model->BuildFrameName();
    card->model->SetupLumps(card->object->GetIllustrationPath());
    // Shown with the face's own colours.
    card->model->SetVisible();
    card->model->SetTint(1.0f, 1.0f, 1.0f, 1.0f);
    QV::Lump* face = card->model->face ? card->model->face->root : nullptr;
    if (!face) return nullptr; // the model goes with the card
    // The face lies in its lump's x-y plane facing -z, upright; the generator places it.
    face->matrix = qv_M34_Identity();
    // Stored only once it has a face, so a null lump never matches an entry.
    m_cards.push_back(std::move(card));
    return face;
}

// A lump that matches no entry is ignored. The detach comes before the erase, which destroys the
// model and its face.
void DataSetScreenshotContent::ReleaseModel(QV::Lump* model)
{
    for (auto it = m_cards.begin(); it != m_cards.end(); ++it) {
        const GFX::CCard& card = *(*it)->model;
        if (!card.face || card.face->root != model) continue;
        const GFX::ScopedFaceBuilder use(m_faces.get());
        qv_Lump_Detach(model);
        m_cards.erase(it);
        return;
    }
}

const GFX::CCard* DataSetScreenshotContent::ModelOf(const QV::Lump* lump) const
{
    for (const auto& card : m_cards)
        if (card->model->face && card->model->face->root == lump) return card->model.get();
    return nullptr;
}

// The leading "::" reaches the global function; without it the method would call itself endlessly.
void DataSetScreenshotContent::SwitchLanguage(int language) { ::SwitchLanguage(language); }
