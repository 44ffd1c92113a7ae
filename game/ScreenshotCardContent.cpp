#include "game/ScreenshotCardContent.h"

#include "game/LanguageSwitch.h"

#include "engine/render/Material.h"
#include "engine/scene/FormMesh.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/system/Utf.h"
#include "rules/cards/CardFileReader.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/cards/DataLoader.h"
#include "rules/cards/Deck.h"

namespace {

// The card of that name, read from its card file when it is not loaded yet.
VOR::CardSpecPtr FindSpec(const std::string& name)
{
    VOR::CDataLoader* loader = VOR::CDataLoader::Instance();
    if (!loader || name.empty()) return {};
    for (const VOR::CardSpecPtr& spec : loader->GetLoadedCards())
        if (spec && spec->GetCardName() == name) return spec;
    VOR::CardSpecPtr spec = loader->GetCard(qv_Utf8ToWStr(name), VOR::CARD_LOAD_DISPLAY);
    return spec && spec->GetCardName() == name ? spec : VOR::CardSpecPtr{};
}

} // namespace

DataSetScreenshotContent::~DataSetScreenshotContent()
{
    for (QV::Material* m : m_materials) qv_Material_Release(m);
}

bool DataSetScreenshotContent::HasCard(const std::string& name) { return FindSpec(name) != nullptr; }

bool DataSetScreenshotContent::DeckCards(const std::string& deck, std::vector<std::string>& out)
{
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

int DataSetScreenshotContent::DisplayKind(const std::string& name)
{
    VOR::CardSpecPtr spec = FindSpec(name);
    const VOR::CCardType* types = spec ? spec->GetCharacteristics().GetCardType() : nullptr;
    if (types && types->HasType(VOR::CARD_TYPE_PLANE)) return 5;
    if (types && types->HasType(VOR::CARD_TYPE_PHENOMENON)) return 6;
    return 0;
}

QV::Lump* DataSetScreenshotContent::Plate(const char* name, float width, float height, uint32_t argb)
{
    auto* material = new QV::Material(name, argb);
    material->drawFlags |= QV_MDF_DOUBLE_SIDED;
    // No lights shine on the batch's scene: the plate shows its own colour.
    material->emissive.Set(float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f, float(argb & 0xFF) / 255.0f, 1.0f);
    qv_Material_Rebuild(material, QV_MATERIAL_REBUILD_ALL);
    m_materials.push_back(material);
    QV::Lump* lump = qv_Lump_New(name);
    if (QV::Model* model = qv_FormMesh_HalfSpaceDefault(width, height)) {
        qv_Model_ReplaceMaterial(model, material, nullptr);
        qv_Lump_SetObject(lump, model);
        model->Release();
    }
    return lump;
}

QV::Lump* DataSetScreenshotContent::BuildModel(const std::string& name)
{
    if (!HasCard(name)) return nullptr;
    // A colour of the card's own: its name's hash picks the hue's channels, kept mid-dark.
    uint32_t hash = 2166136261u;
    for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
    const uint32_t colour = 0xFF000000u | (0x30 + (hash & 0x7F)) << 16 | (0x30 + ((hash >> 8) & 0x7F)) << 8 | (0x30 + ((hash >> 16) & 0x7F));
    QV::Lump* card = Plate(name.c_str(), 0.63f, 0.88f, colour);
    QV::Lump* band = Plate("band", 0.55f, 0.2f, 0xFFF0E68Cu);
    band->matrix.P = {0.0f, 0.26f, -0.01f};
    qv_Lump_Attach(band, card);
    return card;
}

void DataSetScreenshotContent::SwitchLanguage(int language) { ::SwitchLanguage(language); }
