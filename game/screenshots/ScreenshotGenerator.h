// ScreenshotGenerator: renders card pictures in bulk. A job file lists languages (each with its
// destination folder) and jobs: single cards, every card of a named deck, or every card of the
// data set. Each card is drawn alone in an off-screen viewport (1024 x 1440, or 1440 x 1024 for
// the display kinds 5 and 6) and saved as a JPEG file (quality 90) named
// "<folder>/<language prefix><name>.jpg" for single cards and "<folder>/<deck>/<name>.jpg" for
// deck cards.
//
// What a caller must know:
// - Folders of the job file are relative to the output folder the generator is given; "\" in
//   them separates folders. A folder that is absolute, names a drive or climbs with ".." is
//   refused with a log line, and so is a card, deck or output file name holding a separator or
//   being "." or ".."; their images are not written. Missing folders are made.
// - The cards, decks and models come from the content (ScreenshotContent); a card the content
//   does not know is skipped with a log line, and a card listed twice in one deck or data set is
//   drawn once.
// - Run draws every language set through every job; the caller's frame function renders the
//   viewport (an engine frame), after which the picture is read back and written.
// - One generator at a time (Get); main thread only, with the display open for Setup and Run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct qvViewport;
struct qvWorld;
namespace QV {
class CConfigFile;
class Lump;
} // namespace QV

// What the generator draws: the data set's cards and decks and a model per card.
class ScreenshotContent {
public:
    virtual ~ScreenshotContent() = default;
    virtual bool HasCard(const std::string& name) = 0;
    // The deck's card names in order, repeats included; false for an unknown deck.
    virtual bool DeckCards(const std::string& deck, std::vector<std::string>& out) = 0;
    virtual std::vector<std::string> AllCards() = 0;
    // The card's display kind (5 plane, 6 phenomenon: shown in landscape).
    virtual int DisplayKind(const std::string& name) = 0;
    // A new model lump of the card, facing -Z in its X-Y plane, portrait unless ModelIsLandscape;
    // the caller gives it back through ReleaseModel (detached) once it is done with it.
    virtual QV::Lump* BuildModel(const std::string& name) = 0;
    // Whether the card's model is laid out landscape already (a plane whose face is wider than
    // tall): the landscape picture then shows it as it is, where a portrait model is turned.
    virtual bool ModelIsLandscape(const std::string& name);
    // A model BuildModel made, detached from its parent; the default destroys the lump.
    virtual void ReleaseModel(QV::Lump* model);
    // The text tables and fonts in that language (1 en ... 12 pt).
    virtual void SwitchLanguage(int language) = 0;
};

struct ScreenshotLanguageSet {
    int32_t language = 1;
    std::string destination;
};

enum : int32_t {
    SCREENSHOT_JOB_CARD = 1,
    SCREENSHOT_JOB_DECK = 2,
    SCREENSHOT_JOB_ALL = 4,
};

struct ScreenshotJob {
    std::string card;
    std::string deck;
    std::string outputName;
    std::string destination;
    int32_t kind = SCREENSHOT_JOB_CARD;
};

class ScreenshotGenerator {
public:
    static constexpr int PORTRAIT_WIDTH = 1024;
    static constexpr int PORTRAIT_HEIGHT = 1440;
    static constexpr int JPEG_QUALITY = 90;
    static constexpr float CAMERA_DISTANCE = 15.0f;
    // The presentation's 16:9 field of view (degrees) when the card layout gives none we can use.
    static constexpr float DEFAULT_FIELD_OF_VIEW_16_9 = 45.0f;
    // The card layout file whose "FIELD_OF_VIEW_16_9" the camera follows.
    static constexpr const char* CARD_LAYOUT_FILE = "\\CONFIGS\\CARD_LAYOUT.XML";

    ScreenshotGenerator(std::unique_ptr<ScreenshotContent> content, std::string outputFolder);
    ~ScreenshotGenerator();
    ScreenshotGenerator(const ScreenshotGenerator&) = delete;
    ScreenshotGenerator& operator=(const ScreenshotGenerator&) = delete;
    static ScreenshotGenerator* Get();

    // Reads a job file (a data path); false with the reason when it cannot be read or parsed.
    bool LoadJobFile(const std::string& path, std::string& error);
    bool ParseJobs(const std::string& text, const std::string& sourceName, std::string& error);

    // The language number of a code ("en" 1 ... "pt" 12; others 1) and the file prefix of a
    // language ("en_" ... "pt_"; empty for others).
    static int32_t LanguageOfCode(const std::string& code);
    static const char* LanguagePrefix(int32_t language);
    // The camera's field of view (degrees) for the presentation's 16:9 field of view f:
    // 2 atan(0.4 tan f).
    static float CameraFieldOfView(float f);
    // The presentation's "FIELD_OF_VIEW_16_9" of a card layout file: the default (logged) when
    // the file is missing, lacks the key or gives a value outside (0, 180).
    static float FieldOfViewSetting(const QV::CConfigFile* cardLayout);
    // The same for the card layout file of the data folders.
    static float ReadFieldOfViewSetting();
    // The host folder under root for a job file's folder text, or false for one that leaves it.
    static bool FolderUnder(const std::string& root, const std::string& folder, std::string& out);
    static bool SafeFileName(const std::string& name);

    // The scene root, the viewport (in world, none: the default world) and its camera.
    bool Setup(qvWorld* world, float fieldOfView16x9 = DEFAULT_FIELD_OF_VIEW_16_9, float farClip = 0.0f);
    // 0: every job done; 1: a multi-card job ended (no frame); 2: a card is ready to be drawn.
    int Step();
    // Every language set through every job; frame renders the viewport once.
    void Run(const std::function<void(qvViewport*)>& frame);
    // The engine frame of the batch's viewport alone: its world prepared, its picture drawn by
    // the world's finish, the scene ended.
    static void RenderFrame(qvViewport* viewport);
    // Reads the rendered picture back and writes it; false (logged) when it was not written.
    bool Capture();
    void Teardown();

    const std::vector<ScreenshotLanguageSet>& LanguageSets() const { return m_languageSets; }
    const std::vector<ScreenshotJob>& Jobs() const { return m_jobs; }
    qvViewport* Viewport() const { return m_viewport; }
    QV::Lump* Camera() const { return m_camera; }
    QV::Lump* SceneRoot() const { return m_root; }
    bool Landscape() const { return m_landscape; }
    bool Running() const { return m_running; }
    // The files written, in order (host paths).
    const std::vector<std::string>& Written() const { return m_written; }
    int32_t CurrentLanguage() const { return m_language; }

private:
    void Orient(bool landscape);
    bool NextCard(ScreenshotJob& job, std::string& name);

    std::unique_ptr<ScreenshotContent> m_content;
    std::string m_output;
    std::vector<ScreenshotLanguageSet> m_languageSets;
    std::vector<ScreenshotJob> m_jobs;
    size_t m_jobIndex = 0;
    size_t m_drawnJob = 0; // the job of the card Step made ready
    size_t m_set = 0;
    int32_t m_language = 0; // the language the content is in (0: not chosen yet)
    std::set<std::string> m_rendered;
    std::vector<std::string> m_cards; // the current multi-card job's list
    size_t m_cardIndex = 0;
    bool m_listing = false;
    std::string m_currentCard;
    qvViewport* m_viewport = nullptr;
    QV::Lump* m_camera = nullptr;
    QV::Lump* m_root = nullptr;
    QV::Lump* m_model = nullptr;
    qvWorld* m_world = nullptr;
    bool m_landscape = false;
    bool m_running = false;
    std::vector<std::string> m_written;
    std::string m_madeFolder; // the folder of the last picture written
};
