// The automation harness's script reading: a unit script of 5,000 actions read into the script's
// contents by the harness's reader, against raw expat with empty handlers over the same text.
#include "engine/data/Xml.h"
#include "game/automation/AutomationScriptReader.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <string>

namespace {

std::string scriptText()
{
    std::string text = "<unit report_file_name=\"bench\">\n<player team_id=\"0\" id=\"0\" deck=\"D\"/>\n"
                       "<player team_id=\"1\" id=\"0\" deck=\"D\"/>\n<actions>\n";
    static const char* const actions[] = {
        "<SET_LIFE team_id=\"0\" player_id=\"0\" life=\"12\"/>\n",
        "<TAP_LAND team_id=\"0\" player_id=\"0\" type=\"FOREST\" repeat=\"2\"/>\n",
        "<PLAY_QUERY_CARD team_id=\"0\" player_id=\"0\" card=\"FLICKER_OF_CINDERS\" target_team_id=\"1\" "
        "target_player_id=\"0\" colour=\"COLOUR_RED\"/>\n",
        "<GO_TO_TURN_STEP team_id=\"0\" player_id=\"0\" step=\"STEP_DECLARE_ATTACKERS\"/>\n",
        "<ADD_COUNTER team_id=\"0\" player_id=\"0\" card=\"RIDGE_BRUTE\" type=\"+1/+1\" count=\"2\"/>\n",
    };
    for (int i = 0; i < 5000; ++i) text += actions[i % 5];
    text += "</actions>\n</unit>\n";
    return text;
}

void RawExpat(benchmark::State& state)
{
    const std::string text = scriptText();
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetElementHandler(
            parser, [](void*, const XML_Char*, const XML_Char**) {}, [](void*, const XML_Char*) {});
        if (XML_Parse(parser, text.data(), int(text.size()), XML_TRUE) != XML_STATUS_OK) state.SkipWithError("parse");
        XML_ParserFree(parser);
    }
}

void ScriptReader(benchmark::State& state)
{
    const std::string text = scriptText();
    for (auto _ : state) {
        AutomationScriptContents contents;
        std::vector<AutomationScriptEntry> queue;
        XMLAutomationScriptHandler handler(XMLAutomationScriptHandler::RUN, contents, queue, "bench.xml");
        if (XML2_Parse(text.data(), text.size(), handler, "bench.xml") != 0 || contents.actions.size() != 5000)
            state.SkipWithError("read");
        benchmark::DoNotOptimize(contents.actions.data());
    }
}

} // namespace

BENCHMARK(RawExpat)->Unit(benchmark::kMillisecond);
BENCHMARK(ScriptReader)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
