/*
 * Finds cards by name in the card data and turns them into face models for the screenshot batch. A
 * name is resolved to its spec, the art and layout are loaded on first need, and the built model
 * is kept in m_cards while the caller gets only its root lump. That lump is the key for releasing
 * the model or looking it up later. Building and destroying faces both run under a
 * ScopedFaceBuilder set to the shared kit's faces, so the kit has to outlive the models.
 */
#include "game/screenshots/ScreenshotCardContent.h"

#include "game/shell/LanguageSwitch.h"

#include "game/gfx/board/BoardResources.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardFace.h"
#include "game/gfx/board/CardFaceKit.h"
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

// The card of that name, read from its card file when it is not loaded yet.
VOR::CardSpecPtr FindSpec(const std::string& name)
{
    VOR::CDataLoader* loader = VOR::CDataLoader::Instance();
    if (!loader || name.empty()) return {};
    for (const VOR::CardSpecPtr& spec : loader->GetLoadedCards())
        if (spec && spec->GetCardName() == name) return spec;
    // This can read a card file, so a lookup may succeed for a name AllCards does not list. The
    // result is checked because a card with a different name counts as not found.
    VOR::CardSpecPtr spec = loader->GetCard(qv_Utf8ToWStr(name), VOR::CARD_LOAD_DISPLAY);
    return spec && spec->GetCardName() == name ? spec : VOR::CardSpecPtr{};
}

} // namespace

// Members are destroyed in reverse order, so the model goes before the object it was built from.
// Keep object declared first.
struct DataSetScreenshotContent::Card {
    std::unique_ptr<VOR::CObject> object;
    std::unique_ptr<GFX::CCard> model;
};

DataSetScreenshotContent::DataSetScreenshotContent() = default;

DataSetScreenshotContent::DataSetScreenshotContent(Options options) : m_options(std::move(options)) {}

DataSetScreenshotContent::~DataSetScreenshotContent() { releaseFaces(); }

bool DataSetScreenshotContent::loadFaces()
{
    // Loading is tried once. After a failure, later calls return here without repeating the work
    // or the console message.
    if (m_tried) return m_kit.faces != nullptr;
    m_tried = true;
    std::string why;
    if (!m_kit.MountArt(m_options.artRoot, why)) {
        qv_Console_PrintLine("Screenshots: no card art: %s", why.c_str());
        return false;
    }
    m_kit.layout = GFX::CardFaceKit::ReadCardLayout(m_options.cardLayoutFile, why);
    if (!m_kit.layout) {
        qv_Console_PrintLine("Screenshots: %s", why.c_str());
        return false;
    }
    m_kit.MakeFaces();
    return true;
}

void DataSetScreenshotContent::releaseFaces()
{
    {
        // The inner block ends the builder's scope before the kit is released below.
        const GFX::ScopedFaceBuilder use(m_kit.faces.get());
        for (const auto& card : m_cards)
            if (card->model && card->model->face && card->model->face->root) qv_Lump_Detach(card->model->face->root);
        m_cards.clear(); // each face goes with its model
    }
    m_kit.Release();
}

bool DataSetScreenshotContent::HasCard(const std::string& name) { return FindSpec(name) != nullptr; }

bool DataSetScreenshotContent::DeckCards(const std::string& deck, std::vector<std::string>& out)
{
    std::shared_ptr<VOR::CDeckDefinition> definition = VOR::CDeckTable::Instance().FindDeck(qv_Utf8ToWStr(deck));
    if (!definition) return false;
    // Cleared only once the deck is found, so an unknown deck leaves the caller's list as it was.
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

int DataSetScreenshotContent::DisplayKind(const std::string& name)
{
    VOR::CardSpecPtr spec = FindSpec(name);
    const VOR::CCardType* types = spec ? spec->GetCharacteristics().GetCardType() : nullptr;
    // Plane is tested first, so a card with both types gives 5. An unknown card gives 0, like an
    // ordinary one.
    if (types && types->HasType(VOR::CARD_TYPE_PLANE)) return 5;
    if (types && types->HasType(VOR::CARD_TYPE_PHENOMENON)) return 6;
    return 0;
}

QV::Lump* DataSetScreenshotContent::BuildModel(const std::string& name)
{
    VOR::CardSpecPtr spec = FindSpec(name);
    // The spec is checked first, so an unknown name never triggers the art loading.
    if (!spec || !loadFaces()) return nullptr;
    auto card = std::make_unique<Card>();
    // The card's number is its orrery id, else its art id (its `CCardSpec` keeps it).
    card->object = std::make_unique<VOR::CObject>(nullptr, spec, nullptr, VOR::ObjectId(spec->GetOrreryNumber()), true, 0, false);
    const GFX::ScopedFaceBuilder use(m_kit.faces.get());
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
    // Building the same name twice adds a second entry with its own face.
    m_cards.push_back(std::move(card));
    return face;
}

bool DataSetScreenshotContent::ModelIsLandscape(const std::string& name)
{
    // Searched from the newest, so the latest model built under a name answers.
    for (auto it = m_cards.rbegin(); it != m_cards.rend(); ++it) {
        const VOR::CObject& object = *(*it)->object;
        if (object.GetSpec() && object.GetSpec()->GetCardName() == name)
            return GFX::CardFaces::IsLandscape(*(*it)->model);
    }
    return false;
}

void DataSetScreenshotContent::ReleaseModel(QV::Lump* model)
{
    for (auto it = m_cards.begin(); it != m_cards.end(); ++it) {
        const GFX::CCard& card = *(*it)->model;
        if (!card.face || card.face->root != model) continue;
        const GFX::ScopedFaceBuilder use(m_kit.faces.get());
        // Detached while the model still exists, since the erase destroys it. The erase also
        // invalidates the iterator, hence the immediate return.
        qv_Lump_Detach(model);
        m_cards.erase(it);
        return;
    }
}

// Matches root lumps only. The pointer is borrowed and dies with ReleaseModel or this object.
const GFX::CCard* DataSetScreenshotContent::ModelOf(const QV::Lump* lump) const
{
    for (const auto& card : m_cards)
        if (card->model->face && card->model->face->root == lump) return card->model.get();
    return nullptr;
}

// Without the leading colons the call would find this method and recurse.
void DataSetScreenshotContent::SwitchLanguage(int language) { ::SwitchLanguage(language); }
