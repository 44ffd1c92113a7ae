// The chat's formatting in the font the chat box really uses. ChatFormatLine: `NetChatFormatLine`
// of a line whose text is 256 units wide in the menus' body font (UI_Body_18, loaded on a device
// without a GPU; it fits the first line, so one measure decides the wrap), with no measure hook:
// the chat finds the font by name and measures through `qv_Font_MeasureText`, then builds the
// escaped, coloured line and puts it into the channel's history of 100. MeasureOnce: measuring
// the same plain text (" [name] " and the text) once in the same font (goal: at most 2x).
// ChatWrapLine: a whole 256-character line (several wrapped lines, each found by measuring
// shorter prefixes), shown beside them; it is not the goal's case.
#include "engine/data/FileSystem.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Font.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"
#include "engine/render/TextLayout.h"
#include "engine/render/TextureFile.h"
#include "game/network/NetTextChat.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char* kFont = "UI_Body_18";
const std::wstring kName = L"Wren";
const std::wstring kWords = L"the lantern path runs east today past the mill and over the ford where the reeds grow "
                            L"tall and the herons wait for the morning tide to turn the water silver again before noon";

qvFont* g_font = nullptr;
std::wstring g_text; // the longest start of kWords at most 256 units wide

void Setup()
{
    static QV::FakeGfxDevice device;
    qv_RenderLock_Create();
    qv_Gfx_SetDevice(&device);
    qv_Image_InstallFileReaders();
    qv_FileSystem_MountFolder(std::string(BRANNOC_SOURCE_DIR) + "/data/Menus", "#TEXTURE", 0);
    g_font = qv_Font_Load((std::string("Fonts\\") + kFont).c_str());
    if (!g_font) {
        std::fprintf(stderr, "bench_netchat: the font %s cannot be loaded\n", kFont);
        std::exit(1);
    }
    size_t n = 0;
    while (n < kWords.size() && qv_Font_MeasureText(g_font, 0, std::wstring_view(kWords).substr(0, n + 1)) <= 256.0f) ++n;
    g_text = kWords.substr(0, n);
}

NET::ChatLine Line(const std::wstring& text)
{
    NET::ChatLine line;
    line.sender = 1;
    line.font = kFont;
    line.name = kName;
    line.text = text;
    return line;
}

void Format(benchmark::State& st, const std::wstring& text)
{
    NET::NetChatHooksTable() = {};
    NET::NetChatState& chat = NET::NetChat();
    chat.Init();
    const NET::ChatLine line = Line(text);
    for (auto _ : st) {
        NET::NetChatFormatLine(chat, line);
        benchmark::DoNotOptimize(chat.lines[0].front());
    }
    st.counters["shown_lines"] = double(chat.lineCount[0]) / double(st.iterations());
}

void ChatFormatLine(benchmark::State& st) { Format(st, g_text); }
BENCHMARK(ChatFormatLine);

void MeasureOnce(benchmark::State& st)
{
    const std::wstring plain = L" [" + kName + L"] " + g_text;
    for (auto _ : st) benchmark::DoNotOptimize(qv_Font_MeasureText(g_font, 0, plain));
    st.counters["units"] = double(qv_Font_MeasureText(g_font, 0, g_text));
    st.counters["characters"] = double(g_text.size());
}
BENCHMARK(MeasureOnce);

void ChatWrapLine(benchmark::State& st)
{
    std::wstring text;
    while (text.size() < NET::CHAT_TEXT_CHARS) text += kWords + L" ";
    Format(st, text.substr(0, NET::CHAT_TEXT_CHARS));
}
BENCHMARK(ChatWrapLine);

} // namespace

int main(int argc, char** argv)
{
    Setup();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
