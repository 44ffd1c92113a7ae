/*
 * Turns a parsed job list into JPEG pictures by posing one card model at a time in front of a
 * fixed camera. Job text fills the language sets and jobs; Setup then builds the viewport, camera
 * and scene root that the later calls share. Run walks the sets and, within each, lets Step pick a
 * card, hang its model under the root and scale it to the view, after which the frame function
 * draws and Capture saves. Step and Capture talk through members (the set, the drawn job, the
 * current card), so Capture must follow its Step before the next one. Teardown undoes Setup and
 * hands the last model back to the content.
 */
#include "game/screenshots/ScreenshotGenerator.h"

#include "engine/data/ConfigFile.h"
#include "engine/data/File.h"
#include "engine/data/Xml.h"
#include "engine/data/XmlHandler.h"
#include "engine/render/Display.h"
#include "engine/render/Image.h"
#include "engine/render/JpegEncode.h"
#include "engine/render/StateCache.h"
#include "engine/render/Viewport.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Frame.h"
#include "engine/scene/Lump.h"
#include "engine/scene/World.h"
#include "engine/system/Console.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Not owned: the constructor points it at the newest generator, and a destructor clears it only
// while it still points at the one being destroyed.
ScreenshotGenerator* g_generator = nullptr;

// The card face's size in its model (world units); the picture keeps a small margin around it.
constexpr float CARD_WIDTH = 0.63f;
constexpr float CARD_HEIGHT = 0.88f;
// Applied to the tighter of the two directions, so 0.96 leaves about 2% of the picture free on
// either side there.
constexpr float CARD_FILL = 0.96f;

struct Language {
    const char* code;
    int32_t number;
    const char* prefix;
};
// The numbers have gaps (6, 7 and 9 are absent), so a language is found by searching the rows, not
// by indexing. The code and the file prefix can differ: "jp" writes files starting with "ja_".
const Language LANGUAGES[] = {
    {"en", 1, "en_"},
    {"fr", 2, "fr_"},
    {"de", 3, "de_"},
    {"es", 4, "es_"},
    {"it", 5, "it_"},
    {"jp", 8, "ja_"},
    {"ko", 10, "ko_"},
    {"ru", 11, "ru_"},
    {"pt", 12, "pt_"},
};

// Appends straight to the generator's own lists as elements start, so several job files add up and
// nothing here takes back entries added before a parse error. Elements are told apart by name
// alone; their nesting is not looked at, and unknown names are passed over.
class JobFileReader : public QV::XMLHandler<std::string> {
public:
    JobFileReader(std::vector<ScreenshotLanguageSet>& sets, std::vector<ScreenshotJob>& jobs) : m_sets(sets), m_jobs(jobs) {}
    void startElement(const std::string&, const std::string&, const std::string& name,
                      const QV::XMLAttributes<std::string>& attributes) override
    {
        if (name == "LANGUAGE_SET") {
            ScreenshotLanguageSet set;
            set.language = ScreenshotGenerator::LanguageOfCode(attributes.getValue(std::string("language")));
            set.destination = attributes.getValue(std::string("destination_folder"));
            m_sets.push_back(std::move(set));
        } else if (name == "CARDNAME") {
            ScreenshotJob job;
            job.kind = SCREENSHOT_JOB_CARD;
            job.card = attributes.getValue(std::string("text"));
            job.outputName = attributes.getValue(std::string("output_filename"));
            m_jobs.push_back(std::move(job));
        } else if (name == "DECKNAME") {
            ScreenshotJob job;
            job.kind = SCREENSHOT_JOB_DECK;
            // The deck is whatever the first attribute holds, under any attribute name; without
            // attributes the deck name stays empty.
            if (attributes.getLength() > 0) job.deck = attributes.getValue(0);
            m_jobs.push_back(std::move(job));
        } else if (name == "CUSTOM") {
            ScreenshotJob job;
            job.kind = SCREENSHOT_JOB_ALL;
            job.destination = attributes.getValue(std::string("destination_folder"));
            m_jobs.push_back(std::move(job));
        }
    }

private:
    std::vector<ScreenshotLanguageSet>& m_sets;
    std::vector<ScreenshotJob>& m_jobs;
};

// Reads the XML reader's last error, so it has to be called right after the load or parse that
// failed. Without a message there, only the return code is given.
std::string Reason(int rc)
{
    const QV::XMLParseError& e = XML2_LastError();
    if (!e.message.empty()) return e.file + ":" + std::to_string(e.line) + ": " + e.message;
    return "error " + std::to_string(rc);
}

} // namespace

void ScreenshotContent::ReleaseModel(QV::Lump* model) { qv_Lump_Destroy(model); }

bool ScreenshotContent::ModelIsLandscape(const std::string&) { return false; }

ScreenshotGenerator::ScreenshotGenerator(std::unique_ptr<ScreenshotContent> content, std::string outputFolder)
    : m_content(std::move(content)), m_output(std::move(outputFolder))
{
    // With an empty root, a job without a folder would give a path starting with "/", the root of
    // the file system; "." keeps it in the working directory.
    if (m_output.empty()) m_output = ".";
    g_generator = this;
}

ScreenshotGenerator::~ScreenshotGenerator()
{
    // Has to run in the destructor body, while m_content still exists, because the shown model is
    // released through it.
    Teardown();
    if (g_generator == this) g_generator = nullptr;
}

ScreenshotGenerator* ScreenshotGenerator::Get() { return g_generator; }

int32_t ScreenshotGenerator::LanguageOfCode(const std::string& code)
{
    for (const Language& l : LANGUAGES)
        if (code == l.code) return l.number;
    return 1;
}

const char* ScreenshotGenerator::LanguagePrefix(int32_t language)
{
    for (const Language& l : LANGUAGES)
        if (language == l.number) return l.prefix;
    return "";
}

// Works in degrees on both sides, with the radian factors inside. For f = 45 the tangent is 1,
// atan(0.4) is about 21.8 degrees, and the result is about 43.6.
float ScreenshotGenerator::CameraFieldOfView(float f)
{
    return 2.0f * std::atan(0.4f * std::tan(f * 0.017453292f)) * 57.29578f;
}

float ScreenshotGenerator::FieldOfViewSetting(const QV::CConfigFile* cardLayout)
{
    float value = 0.0f;
    if (!cardLayout || !cardLayout->GetFloatByNarrowKey("FIELD_OF_VIEW_16_9", value)) {
        qv_Console_PrintLine("Screenshots: the card layout gives no FIELD_OF_VIEW_16_9; %g degrees used",
                             double(DEFAULT_FIELD_OF_VIEW_16_9));
        return DEFAULT_FIELD_OF_VIEW_16_9;
    }
    // 180 degrees or more has no tangent to scale; the camera would see nothing.
    if (!(value > 0.0f && value < 180.0f)) {
        // The range test is written as a negation so that a NaN, which fails both comparisons,
        // ends up here as well.
        qv_Console_PrintLine("Screenshots: FIELD_OF_VIEW_16_9 %g is not a field of view; %g degrees used", double(value),
                             double(DEFAULT_FIELD_OF_VIEW_16_9));
        return DEFAULT_FIELD_OF_VIEW_16_9;
    }
    return value;
}

float ScreenshotGenerator::ReadFieldOfViewSetting()
{
    constexpr size_t LIMIT = 1u << 20;
    std::vector<uint8_t> bytes;
    std::string why;
    if (!qv_File_ReadAll(qv_File_ResolvePath(CARD_LAYOUT_FILE), bytes, LIMIT, why)) {
        qv_Console_PrintLine("Screenshots: %s cannot be read: %s", CARD_LAYOUT_FILE, why.c_str());
        // Passing null takes the path of a missing setting, so an unreadable file logs two lines:
        // the reason, then the default being used.
        return FieldOfViewSetting(nullptr);
    }
    const QV::CConfigFile file(reinterpret_cast<const char*>(bytes.data()), bytes.size(), CARD_LAYOUT_FILE);
    return FieldOfViewSetting(file.IsRead() ? &file : nullptr);
}

bool ScreenshotGenerator::SafeFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..") return false;
    // The length 3 is needed: without it the string would end at the NUL, and names with an
    // embedded NUL would pass, to be cut short when used as a C path.
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// Rebuilds the path part by part, dropping empty and "." parts: root "out" with "cards\en//./x"
// gives "out/cards/en/x", and an empty folder gives the root itself. Any ".." is refused, even in
// "a/../b", which would stay inside. The text in out counts only when the answer is true, since a
// refusal can leave it half built.
bool ScreenshotGenerator::FolderUnder(const std::string& root, const std::string& folder, std::string& out)
{
    if (folder.find('\0') != std::string::npos) return false;
    std::string relative = folder;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    if (!relative.empty() && relative[0] == '/') return false;
    if (relative.size() >= 2 && relative[1] == ':') return false; // a drive
    out = root;
    size_t start = 0;
    while (start <= relative.size()) {
        // Without a further separator, find answers npos and min turns that into the end of the
        // text; start then moves past the size and the loop ends.
        const size_t end = std::min(relative.find('/', start), relative.size());
        const std::string part = relative.substr(start, end - start);
        if (part == "..") return false;
        if (!part.empty() && part != ".") {
            if (!out.empty() && out.back() != '/') out += '/';
            out += part;
        }
        start = end + 1;
    }
    return true;
}

bool ScreenshotGenerator::LoadJobFile(const std::string& path, std::string& error)
{
    JobFileReader reader(m_languageSets, m_jobs);
    const int rc = XML2_Load(path.c_str(), reader);
    if (rc != 0) {
        error = "the screenshot job file \"" + path + "\" could not be read: " + Reason(rc);
        return false;
    }
    return true;
}

bool ScreenshotGenerator::ParseJobs(const std::string& text, const std::string& sourceName, std::string& error)
{
    JobFileReader reader(m_languageSets, m_jobs);
    const int rc = XML2_Parse(text.data(), text.size(), reader, sourceName.c_str());
    if (rc != 0) {
        error = "the screenshot job file \"" + sourceName + "\" could not be read: " + Reason(rc);
        return false;
    }
    return true;
}

bool ScreenshotGenerator::Setup(qvWorld* world, float fieldOfView16x9, float farClip)
{
    // Makes a repeated Setup start from nothing. If a later step fails, what was already made
    // stays in the members until Teardown or the destructor takes it.
    Teardown();
    m_world = world ? world : qv_World_GetDefault();
    m_root = qv_Lump_New("ScreenshotLump");
    m_viewport = qv_Viewport_Create(0, PORTRAIT_WIDTH, PORTRAIT_HEIGHT);
    if (!m_root || !m_viewport) return false;
    m_viewport->world = m_world;
    // A farClip of 0.5 or less, the default 0 included, becomes 10000. The card stands
    // CAMERA_DISTANCE (15) from the camera, so a nearer far plane would cut it away.
    qv_Viewport_SetClipPlanes(m_viewport, 0.5f, farClip > 0.5f ? farClip : 10000.0f);
    m_viewport->clearColour = 0xff000000;
    // The card models are drawn unlit, as the table draws them: the ambient is full white.
    m_viewport->ambientColour = 0xffffffff;
    m_viewport->fogColour = 0xff000000;
    if (!qv_Viewport_CreateRenderTarget(m_viewport, PORTRAIT_WIDTH, PORTRAIT_HEIGHT, QV_IMAGE_ARGB8888)) {
        qv_Console_PrintError("Screenshots: the %dx%d picture could not be made", PORTRAIT_WIDTH, PORTRAIT_HEIGHT);
        return false;
    }
    m_viewport->flags |= QV_VIEWPORT_TO_IMAGE | QV_VIEWPORT_CLEAR_COLOUR | QV_VIEWPORT_CLEAR_DEPTH;
    m_viewport->scene = m_root;
    qv_Viewport_UpdateAspect(m_viewport);
    m_camera = qv_Lump_CreateCamera(CameraFieldOfView(fieldOfView16x9));
    m_camera->matrix = qv_M34_Identity(); // looks along +Z
    // Models hang at the origin facing -Z, so the camera stands on the -Z side and looks at their
    // faces.
    m_camera->matrix.P = {0.0f, 0.0f, -CAMERA_DISTANCE};
    if (m_world) qv_World_AddCameras(m_world, m_camera);
    m_viewport->camera = m_camera;
    // Must match the portrait target just made: Orient does nothing when the orientation seems
    // unchanged, and a stale true would leave the first landscape card in a portrait picture.
    m_landscape = false;
    m_running = true;
    m_viewport->active = 1;
    return true;
}

// Can be called repeatedly, as each pointer is nulled once its object is gone. The viewport goes
// first because it refers to the camera, the root and the world, and the camera leaves the world
// before it is destroyed. Jobs, language sets and the list of written files are kept.
void ScreenshotGenerator::Teardown()
{
    m_running = false;
    if (m_viewport) {
        qv_Viewport_Destroy(m_viewport);
        m_viewport = nullptr;
    }
    if (m_camera) {
        if (m_world) qv_World_RemoveCamera(m_world, m_camera);
        qv_Lump_Destroy(m_camera);
        m_camera = nullptr;
    }
    // The model goes back to the content that made it before the root goes.
    if (m_model) {
        qv_Lump_Detach(m_model);
        m_content->ReleaseModel(m_model);
        m_model = nullptr;
    }
    if (m_root) {
        qv_Lump_Destroy(m_root);
        m_root = nullptr;
    }
}

void ScreenshotGenerator::Orient(bool landscape)
{
    if (landscape == m_landscape || !m_viewport) return;
    m_landscape = landscape;
    const int w = landscape ? PORTRAIT_HEIGHT : PORTRAIT_WIDTH;
    const int h = landscape ? PORTRAIT_WIDTH : PORTRAIT_HEIGHT;
    qv_Viewport_SetRect(m_viewport, 0, 0, w, h, true);
    if (!qv_Viewport_ResizeRenderTarget(m_viewport, w, h)) qv_Console_PrintError("Screenshots: the %dx%d picture could not be made", w, h);
    qv_Viewport_UpdateAspect(m_viewport);
}

// The first call for a job fetches its list and m_listing keeps later calls from fetching it
// again; Step clears that flag when the job ends. A list of A, B, A answers A, then B, then false.
// An unknown deck is logged once and ends like an empty one. The name counts only when the answer
// is true.
bool ScreenshotGenerator::NextCard(ScreenshotJob& job, std::string& name)
{
    if (!m_listing) {
        m_cards.clear();
        m_cardIndex = 0;
        m_listing = true;
        if (job.kind == SCREENSHOT_JOB_DECK) {
            if (!m_content->DeckCards(job.deck, m_cards)) qv_Console_PrintLine("Screenshots: no deck \"%s\"", job.deck.c_str());
        } else {
            m_cards = m_content->AllCards();
        }
    }
    while (m_cardIndex < m_cards.size()) {
        name = m_cards[m_cardIndex++];
        if (m_rendered.insert(name).second) return true;
    }
    return false;
}

int ScreenshotGenerator::Step()
{
    for (;;) {
        if (m_jobIndex >= m_jobs.size()) return 0;
        ScreenshotJob& job = m_jobs[m_jobIndex];
        std::string name;
        m_drawnJob = m_jobIndex;
        if (job.kind == SCREENSHOT_JOB_CARD) {
            name = job.card;
            // Moves on at once, since a single card is its whole job; m_drawnJob keeps the index
            // Capture needs. Single cards bypass m_rendered, so one listed twice is drawn twice.
            ++m_jobIndex;
        } else if (!NextCard(job, name)) {
            m_listing = false;
            m_cards.clear();
            // Duplicates are dropped within one job only: a card in two decks gets a picture in
            // each deck's folder.
            m_rendered.clear();
            ++m_jobIndex;
            return 1;
        }
        if (!m_content->HasCard(name)) {
            qv_Console_PrintLine("Screenshots: no card \"%s\", skipped", name.c_str());
            continue;
        }
        QV::Lump* model = m_content->BuildModel(name);
        if (!model) {
            qv_Console_PrintLine("Screenshots: the card \"%s\" has no model, skipped", name.c_str());
            continue;
        }
        // The former model leaves only once its successor exists, so exactly one card hangs under
        // the root when 2 is returned.
        if (m_model) {
            qv_Lump_Detach(m_model);
            m_content->ReleaseModel(m_model);
        }
        m_model = model;
        m_currentCard = name;
        const int kind = m_content->DisplayKind(name);
        // Must come before the sizes below, which all read m_landscape.
        Orient(kind == 5 || kind == 6);
        // A portrait model is turned a quarter (-90 degrees about the view axis) in landscape, one
        // laid out landscape is shown as it is; either is scaled so that the card fills the
        // picture: the view is 2 d tan(fov) wide at distance d.
        const bool turned = m_landscape && !m_content->ModelIsLandscape(name);
        const float width = float(m_landscape ? PORTRAIT_HEIGHT : PORTRAIT_WIDTH);
        const float height = float(m_landscape ? PORTRAIT_WIDTH : PORTRAIT_HEIGHT);
        const float fov = m_camera ? static_cast<QV::Camera*>(m_camera->object)->fov : 45.0f;
        // With the default setting the camera has about 43.6 degrees, so the view is 30 * 0.952 =
        // 28.57 wide. Portrait: 40.18 high, ratios 28.57 / 0.63 = 45.35 and 40.18 / 0.88 = 45.66,
        // scale 0.96 * 45.35 = 43.5. Landscape: 20.32 high, ratios 32.47 and 32.25, scale about
        // 31.0.
        const float viewWidth = 2.0f * CAMERA_DISTANCE * std::tan(fov * 0.017453292f);
        const float viewHeight = viewWidth * height / width;
        const float cardW = m_landscape ? CARD_HEIGHT : CARD_WIDTH;
        const float cardH = m_landscape ? CARD_WIDTH : CARD_HEIGHT;
        const float scale = CARD_FILL * std::min(viewWidth / cardW, viewHeight / cardH);
        qvM34 m = qv_M34_Identity();
        if (turned) {
            // The model's X axis goes to -Y and its Y axis to +X, so the card's 0.88 height runs
            // across the picture, as cardW assumes.
            m.X = {0.0f, -scale, 0.0f};
            m.Y = {scale, 0.0f, 0.0f};
        } else {
            m.X = {scale, 0.0f, 0.0f};
            m.Y = {0.0f, scale, 0.0f};
        }
        m.Z = {0.0f, 0.0f, scale};
        m_model->matrix = m;
        // The matrix axes are no longer of unit length, and the flag marks the lump as scaled.
        m_model->flags |= LUMP_SCALED;
        qv_Lump_Attach(m_model, m_root);
        return 2;
    }
}

void ScreenshotGenerator::Run(const std::function<void(qvViewport*)>& frame)
{
    // The loop counter is a member because Capture reads the current set from it; after the loop
    // it is past the end, and Capture then answers false.
    for (m_set = 0; m_set < m_languageSets.size(); ++m_set) {
        const int32_t language = m_languageSets[m_set].language;
        // m_language starts at 0, which no language code maps to, so the first set always
        // switches; neighbouring sets in one language do not switch again.
        if (language != m_language) {
            m_content->SwitchLanguage(language);
            m_language = language;
        }
        m_jobIndex = 0;
        m_listing = false;
        m_rendered.clear();
        for (int step = Step(); step != 0; step = Step()) {
            if (step != 2) continue;
            if (frame) frame(m_viewport);
            // The result is not checked: a picture that fails is logged and the batch goes on with
            // the next card.
            Capture();
        }
    }
    m_running = false;
}

void ScreenshotGenerator::RenderFrame(qvViewport* viewport)
{
    if (!viewport || !viewport->world) return;
    qv_Shader_SetFrameConstants(QV_PACKED_NORMAL_SCALE);
    qv_World_Prepare(viewport->world);
    // Without a queued image job there is nothing to draw, so the world's finish and the scene's
    // end are left out.
    if (!qv_Viewport_QueueImageJob(viewport)) return;
    qv_Render_FinishWorld(viewport->world);
    qv_StateCache_ApplyOutputRecord(qv_Intern_OutputState({}), 0);
    qv_Display_EndScene();
}

bool ScreenshotGenerator::Capture()
{
    if (!m_viewport || !m_viewport->target || m_set >= m_languageSets.size() || m_drawnJob >= m_jobs.size()) return false;
    // The job whose card was drawn (a single card has moved the job index on already).
    const ScreenshotJob& job = m_jobs[m_drawnJob];
    const ScreenshotLanguageSet& set = m_languageSets[m_set];
    // Only CUSTOM jobs carry a destination of their own; with an empty one they fall back to the
    // language set's folder.
    const std::string& folderText = job.destination.empty() ? set.destination : job.destination;
    std::string folder;
    if (!FolderUnder(m_output, folderText, folder)) {
        qv_Console_PrintError("Screenshots: the folder \"%s\" leaves the output folder, \"%s\" not written", folderText.c_str(),
                              m_currentCard.c_str());
        return false;
    }
    std::string name;
    // With output "out", destination "german" and language 3, the single card "Forest" becomes
    // "out/german/de_Forest.jpg", while from the deck "Elves" it becomes
    // "out/german/Elves/Forest.jpg". Deck and whole-set pictures have no prefix, so only their
    // folder tells languages apart.
    if (job.kind == SCREENSHOT_JOB_CARD) name = LanguagePrefix(set.language);
    if (job.kind == SCREENSHOT_JOB_DECK) {
        if (!SafeFileName(job.deck)) {
            qv_Console_PrintError("Screenshots: the deck name \"%s\" cannot name a folder", job.deck.c_str());
            return false;
        }
        folder += "/" + job.deck;
    }
    const std::string& base = job.outputName.empty() ? m_currentCard : job.outputName;
    if (!SafeFileName(base)) {
        qv_Console_PrintError("Screenshots: \"%s\" cannot name a file, not written", base.c_str());
        return false;
    }
    name += base;
    // The folders, made one level at a time (the last picture's folder is known to be there).
    std::string made;
    // For "out/german/Elves" this checks "out", "out/german" and the whole path. A folder equal to
    // m_madeFolder starts past the end, so the loop is skipped; the test at > 0 passes over the
    // leading "/" of an absolute path.
    for (size_t at = folder == m_madeFolder ? folder.size() + 1 : 0; at <= folder.size(); ++at) {
        if (at == folder.size() || (folder[at] == '/' && at > 0)) {
            made = folder.substr(0, at);
            if (!qv_FolderExists(made) && qv_MakeFolder(made) != 0) {
                qv_Console_PrintError("Screenshots: the folder \"%s\" could not be made", made.c_str());
                return false;
            }
        }
    }
    // Set only after every level exists, so a folder that could not be made is tried again for the
    // next picture.
    m_madeFolder = folder;
    const std::string path = folder + "/" + name + ".jpg";

    qvImage* image = m_viewport->target;
    if (qv_LockImgMap(image, -1, true) != 0 || !image->pixels) {
        qv_Console_PrintError("Screenshots: the picture of \"%s\" could not be read", m_currentCard.c_str());
        return false;
    }
    char message[256] = {};
    const int rc = qv_Jpeg_EncodeFile(path.c_str(), image->pixels, image->width, image->height, size_t(image->pitch), JPEG_QUALITY,
                                      message, sizeof message);
    // Unlocked before the result is looked at, so a failed write does not leave the target locked
    // for the next frame.
    qv_Image_Unlock(image, -1);
    if (rc != 0) {
        qv_Console_PrintError("Screenshots: \"%s\" could not be written: %s", path.c_str(), message);
        return false;
    }
    m_written.push_back(path);
    return true;
}
