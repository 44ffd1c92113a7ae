// The SAX handler layer against raw expat on the same ~10 MB document in the same run: each side
// counts elements, attributes and text bytes, so the difference is what the layer adds (strings
// built for names, attributes and text; virtual dispatch). Goal: the narrow handler within 1.3x
// of raw expat. The wide handler also decodes everything to wchar_t and is shown for reference.
#include "engine/data/Xml.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// A card database shaped like the game's data: attributes on most elements, short texts.
const std::string& document()
{
    static const std::string text = [] {
        std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CARDS>\n";
        for (int i = 0; s.size() < (10u << 20); ++i) {
            s += "  <CARD id=\"" + std::to_string(i) + "\" set=\"CORE\" rarity=\"" + std::to_string(i % 4) + "\">\n";
            s += "    <NAME lang=\"en\">Card number " + std::to_string(i) + "</NAME>\n";
            s += "    <COST colour=\"R\" amount=\"" + std::to_string(i % 7) + "\"/>\n";
            s += "    <TEXT>Deal 3 damage to any target. &amp; draw a card.</TEXT>\n";
            s += "    <POWER>2</POWER><TOUGHNESS>3</TOUGHNESS>\n  </CARD>\n";
        }
        return s + "</CARDS>\n";
    }();
    return text;
}

struct Counts {
    int64_t elements = 0, attributes = 0, textBytes = 0;
};

void XMLCALL rawStart(void* user, const XML_Char*, const XML_Char** attributes)
{
    auto& c = *static_cast<Counts*>(user);
    ++c.elements;
    for (const XML_Char** a = attributes; *a; a += 2)
        ++c.attributes;
}
void XMLCALL rawEnd(void*, const XML_Char*) {}
void XMLCALL rawText(void* user, const XML_Char*, int length)
{
    static_cast<Counts*>(user)->textBytes += length;
}

void RawExpat(benchmark::State& state)
{
    const std::string& text = document();
    for (auto _ : state) {
        Counts counts;
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, &counts);
        XML_SetElementHandler(parser, rawStart, rawEnd);
        XML_SetCharacterDataHandler(parser, rawText);
        if (XML_Parse(parser, text.data(), int(text.size()), XML_TRUE) != XML_STATUS_OK)
            state.SkipWithError("raw parse failed");
        XML_ParserFree(parser);
        benchmark::DoNotOptimize(counts);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

template <class T>
struct Counter : QV::XMLHandler<T> {
    Counts counts;
    void startElement(const T&, const T&, const T&, const QV::XMLAttributes<T>& attributes) override
    {
        ++counts.elements;
        counts.attributes += attributes.getLength();
    }
    void characters(const T& text) override { counts.textBytes += int64_t(text.size()); }
};

template <class T>
void Handler(benchmark::State& state)
{
    const std::string& text = document();
    for (auto _ : state) {
        Counter<T> handler;
        if (XML2_Parse(text.data(), text.size(), handler) != 0)
            state.SkipWithError("handler parse failed");
        benchmark::DoNotOptimize(handler.counts);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

BENCHMARK(RawExpat)->Unit(benchmark::kMillisecond);
BENCHMARK(Handler<std::string>)->Name("HandlerNarrow")->Unit(benchmark::kMillisecond);
BENCHMARK(Handler<std::wstring>)->Name("HandlerWide")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
