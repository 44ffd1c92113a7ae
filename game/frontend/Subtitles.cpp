/*
 * Loads a movie's timed lines from XML, picks the one that fits the movie's clock and draws it
 * from the display's movie frame callback. Start fills the entry list and the font, then hooks the
 * callback; Update turns the movie frame into the index m_current, and both Draw and the script
 * getter read the entry through that index. The callback holds no object of its own: it reaches
 * the subtitles through g_subtitles, which the constructor sets and the destructor clears.
 */
#include "game/frontend/Subtitles.h"

#include "game/frontend/FrontEndCallBack.h"

#include "engine/data/FileSystem.h"
#include "engine/data/XmlTree.h"
#include "engine/render/Display.h"
#include "engine/render/Font.h"
#include "engine/render/TextDraw.h"
#include "engine/render/TextPlace.h"
#include "engine/script/IStack.h"

#include <cmath>
#include <cstdio>
#include <cwchar>

namespace {

CSubtitles* g_subtitles = nullptr;

// A decimal number filling the whole text.
bool readSeconds(const std::wstring* text, float& out)
{
    if (!text || text->empty()) return false;
    wchar_t* end = nullptr;
    const double value = std::wcstod(text->c_str(), &end);
    // wcstod stops at the first character it cannot use, so "12.5" passes while "12.5s" leaves a
    // remainder and fails. It also accepts "inf" and "nan", which the finite test turns away. On
    // failure out keeps its old value.
    if (end == text->c_str() || *end != L'\0' || !std::isfinite(value)) return false;
    out = float(value);
    return true;
}

// Walks the tree depth first and appends an entry before it looks at that element's children,
// which keeps the file's order at any nesting depth.
void collect(qvXmlNode* node, std::vector<SubtitleEntry>& out, int& dropped)
{
    for (const auto& child : node->children) {
        if (child->name == L"SUBTITLE") {
            SubtitleEntry entry;
            const std::wstring* text = qv_XmlNode_GetAttribute(child.get(), L"text");
            if (!text || text->empty() || !readSeconds(qv_XmlNode_GetAttribute(child.get(), L"start"), entry.start) ||
                !readSeconds(qv_XmlNode_GetAttribute(child.get(), L"end"), entry.end)) {
                ++dropped;
            } else {
                entry.text = *text;
                out.push_back(std::move(entry));
            }
        }
        // Runs for a SUBTITLE element too, even a dropped one, so entries nested inside it are
        // still found.
        collect(child.get(), out, dropped);
    }
}

} // namespace

SubtitleFont qv_Subtitles_FontFor(int32_t language)
{
    switch (language) {
    case 8: return {"Art_Assets\\fonts\\MaruGothic_22", 0.95f};
    case 10: return {"Art_Assets\\fonts\\HYgo_Thic_22", 0.85f};
    case 11: return {"Art_Assets\\fonts\\Minion_pro_cond_24pt", 1.0f};
    default: return {"Art_Assets\\fonts\\Museo_Italic_8pt", 0.65f};
    }
}

CSubtitles::CSubtitles(Services services) : m_services(std::move(services)) { g_subtitles = this; }

CSubtitles::~CSubtitles()
{
    // Does nothing when this object never hooked the callback, so a callback set by someone else
    // is left alone.
    installHook(false);
    // The default font is borrowed, not loaded by name, and must not be released here.
    if (m_ownFont) qv_Font_Release(m_font);
    // A later instance may have taken over the pointer; only the registered one clears it.
    if (g_subtitles == this) g_subtitles = nullptr;
}

CSubtitles* CSubtitles::Get() { return g_subtitles; }

const LuaMethodEntry<CSubtitles>* CSubtitles::LuaMethods()
{
    using C = CSubtitles;
    // Start and Stop each have a C++ and a script overload, so the casts pick the one that takes
    // the stack. The null name ends the list.
    static const LuaMethodEntry<C> methods[] = {
        {"GetActiveSubtitle", &C::GetActiveSubtitle},
        {"Start", static_cast<int (C::*)(IStack&)>(&C::Start)},
        {"Stop", static_cast<int (C::*)(IStack&)>(&C::Stop)},
        {nullptr},
    };
    return methods;
}

bool CSubtitles::LoadFile(const std::string& path)
{
    // The index goes with the list: Current() indexes m_entries unchecked, so an old index could
    // point past the new entries.
    m_entries.clear();
    m_current = -1;
    // A data path ("MOVIES\SUBTITLES\...") is found through the data alias like every data file.
    std::string resolved;
    if (!qv_FileSystem_ResolveDataPath(path, resolved)) resolved = path;
    qvXmlTree* tree = qv_XmlTree_Load(resolved.c_str());
    if (!tree) {
        std::fprintf(stderr, "Brannoc: subtitles: \"%s\" could not be read (missing or malformed); none shown\n", path.c_str());
        return false;
    }
    int dropped = 0;
    collect(&tree->document, m_entries, dropped);
    qv_XmlTree_Free(tree);
    if (dropped > 0)
        std::fprintf(stderr, "Brannoc: subtitles: \"%s\": %d entries without text or times dropped\n", path.c_str(), dropped);
    return true;
}

void CSubtitles::loadFont()
{
    // The first font obtained is kept, the default one included, so a later change of language
    // does not change it.
    if (m_font) return;
    const SubtitleFont wanted = qv_Subtitles_FontFor(m_services.language ? m_services.language() : 1);
    m_scale = wanted.scale;
    m_font = qv_Font_Load(wanted.name);
    m_ownFont = m_font != nullptr;
    if (!m_font) {
        std::fprintf(stderr, "Brannoc: subtitles: font \"%s\" not found; the default font is used\n", wanted.name);
        m_font = qv_Font_GetDefault();
    }
}

void CSubtitles::installHook(bool on)
{
    if (on == m_hooked) return;
    m_hooked = on;
    if (on)
        qv_Display().movieFrameCallback = [] {
            if (g_subtitles) g_subtitles->Draw();
        };
    else
        qv_Display().movieFrameCallback = nullptr;
}

void CSubtitles::Start(const std::string& movieName)
{
    const std::string path = FrontEndMoviePath(movieName, true, m_services.language ? m_services.language() : 1);
    // A name without a path returns before any state changes, so subtitles already running carry
    // on.
    if (path.empty()) return;
    m_active = false;
    // The result is not needed: after a failed load the list is empty, Update finds no entry and
    // Draw shows nothing.
    LoadFile(path);
    loadFont();
    m_active = true;
    m_drawing = true;
    installHook(true);
}

void CSubtitles::Stop()
{
    m_drawing = false;
    installHook(false);
}

void CSubtitles::Update()
{
    // Cleared first, so each early return below leaves no line showing.
    m_current = -1;
    if (!m_active) return;
    if (!m_services.subtitlesOn || !m_services.subtitlesOn()) return;
    const int64_t frame = m_services.movieFrame ? m_services.movieFrame() : -1;
    if (frame < 0) return;
    // Frame 45 gives 1.5 seconds.
    const float t = float(uint32_t(frame)) / FRAMES_PER_SECOND;
    // Both ends count: with one line ending at 2.0 and the next starting at 2.0, frame 60 still
    // shows the earlier one in the list.
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].start <= t && t <= m_entries[i].end) {
            m_current = int(i);
            return;
        }
}

void CSubtitles::Draw()
{
    const SubtitleEntry* entry = Current();
    if (!entry || !m_font) return;
    qv_Font_SetColour(m_font, COLOUR); // also drops the font's colour preset
    qv_Font_SetScale(m_font, m_scale);
    qv_Font_SetBlendMode(m_font, m_blend);
    // On a 1280 by 720 display the text is centred at x 640, y 612 and wraps at 1088.
    const float w = float(qv_Display_Width()), h = float(qv_Display_Height());
    qv_Font_DrawText(entry->text, m_font, QV_TEXT_CENTRE, w * 0.5f, h * 0.85f, 0.0f, w * 0.85f);
}

int CSubtitles::GetActiveSubtitle(IStack& stack)
{
    if (const SubtitleEntry* entry = Current())
        stack.PushWideStringAsWidestr(entry->text);
    else
        stack.PushNil();
    return 1;
}

int CSubtitles::Start(IStack& stack)
{
    std::string name;
    if (stack.Size() > 0) stack.PopString(name);
    Start(name);
    return 0;
}

int CSubtitles::Stop(IStack& stack)
{
    (void)stack;
    Stop();
    return 0;
}
