// Objects' card models behind a recording presentation: made with the object, rebuilt part by
// part as the object's appearance changes (replaced, effects and all, for new art), back to
// "as printed", the illustration paths with the alternative basic-land art, the highlight of a
// marked deck, and no models at all from the headless presentation.
#include "rules/duel/BoardBuilder.h"
#include "rules/duel/DuelFixture.h"

#include "rules/cards/CardTypeSets.h"
#include "rules/cards/Colour.h"
#include "rules/cards/DataLoader.h"
#include "rules/duel/StateBasedActions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace VOR;

// A model that writes every call into its object's log.
class LoggingModel : public ICardModel {
public:
    // The model keeps a reference to the log, and its destructor still writes there, so the log
    // has to outlive the model.
    LoggingModel(std::vector<std::string>& log, int32_t kind) : m_log(log), m_kind(kind) {}
    ~LoggingModel() override { m_log.push_back("deleted"); }
    int32_t GetDisplayKind() const override { return m_kind; }
    void BuildFrameName() override { m_log.push_back("frame name"); }
    void SetupLumps(const CardIllustrationPaths& paths) override
    {
        // Both paths go into one entry, so a single comparison covers the call and the two strings
        // it was given.
        m_log.push_back("lumps " + paths.illustration + " " + paths.numbered);
    }
    void SetupFrame(const CardIllustrationPaths&) override { m_log.push_back("frame"); }
    void SetupPowerToughness() override { m_log.push_back("power box"); }
    void BuildTextLumps() override { m_log.push_back("text lumps"); }
    // The flag gives two different log entries, so a test that expects "rules text" also checks
    // that the text was built fresh.
    void BuildRulesText(bool fresh) override { m_log.push_back(fresh ? "rules text" : "rules text again"); }
    void SetHighlighted(bool on) override { m_log.push_back(on ? "highlighted" : "plain"); }
    void SetVisible() override { m_log.push_back("visible"); }
    // Claims render data at all times, so a test can look for its release ahead of the model's
    // deletion.
    bool HasRenderData() const override { return true; }
    void ReleaseRenderData() override { m_log.push_back("render data released"); }

private:
    std::vector<std::string>& m_log;
    int32_t m_kind;
};

// A special effect running on a model, so a replacement can be seen to carry it over.
class GlowEffect : public ICardModelEffect {};

// Makes logging models and keeps what the presentation was told about the objects.
class ModelPresentation : public CHeadlessPresentation {
public:
    // The model receives a reference into the logs map. A std::map does not move its elements when
    // others are added, so that reference stays valid while further objects get logs of their own.
    std::unique_ptr<ICardModel> MakeCardModel(CObject& object) override
    {
        // Counts the models made for this object: 1 after creation, 2 once a model has been
        // replaced.
        ++made[&object];
        return std::make_unique<LoggingModel>(logs[&object], displayKind);
    }
    void TickLoadProgress() override { ++ticks; }
    // A list means that the effects are to be handed over to a following model; null means that
    // they end here.
    void ReleaseObjectPresentation(CObject& object, CardModelEffectList* effects) override
    {
        logs[&object].push_back(effects ? "effects collected" : "effects ended");
        // The erase both asks whether the object glows and takes the glow off it, so the effect
        // then exists only in the list until it is attached again. With a null list the erase does
        // not run at all.
        if (effects && glowing.erase(&object)) effects->push_back(std::make_unique<GlowEffect>());
    }
    void AttachObjectEffects(CObject& object, CardModelEffectList& effects) override
    {
        // Effects of other types are passed over. The object is marked as glowing again only if a
        // GlowEffect really came through in the list.
        for (const auto& effect : effects)
            if (dynamic_cast<GlowEffect*>(effect.get())) glowing.insert(&object);
    }
    const AlternativeLandArt& GetAlternativeLandArt() const override { return landArt; }

    // Read when a model is made, and each model keeps its own copy.
    int32_t displayKind = 2;
    // Keyed by the object's address. Reading the log of an object that has none yet creates an
    // empty one, so the tests need no check for a missing entry.
    std::map<CObject*, std::vector<std::string>> logs;
    std::map<CObject*, int32_t> made;
    std::set<CObject*> glowing;
    AlternativeLandArt landArt;
    int32_t ticks = 0;
};

// A profile that marked every deck for highlighting.
class HighlightingProfiles : public CHeadlessPlayerData {
public:
    // Says yes to every deck, so if some object still has no highlight, the reason must lie with
    // its seat.
    bool IsDeckHighlighted(int32_t, const CDeckDefinition&) const override { return true; }
};

class ObjectCardModelTest : public duel_test::BoardFixture {
protected:
    void SetUp() override
    {
        BoardFixture::SetUp();
        // Has to happen before a test calls Board, because objects get their models as they are
        // made.
        services.presentation = &presentation;
    }
    bool Board(const std::string& text) { return BoardFixture::Board(duel_test::TwoPlayerConfig(), text); }
    CObject* Get(const char* label) const { return board->Get(label); }
    std::vector<std::string>& Log(CObject* object) { return presentation.logs[object]; }
    // The model's calls from here on.
    std::vector<std::string> Update(CObject* object)
    {
        // Clearing first limits the result to the calls of this one update. The log is returned by
        // value, so later calls do not alter what a test has kept.
        Log(object).clear();
        object->UpdateCardModel();
        return Log(object);
    }

    ModelPresentation presentation;
};

using Calls = std::vector<std::string>;

TEST_F(ObjectCardModelTest, AnObjectIsMadeWithItsModelAndFrameAndDestroyedWithIt)
{
    ASSERT_TRUE(Board("battlefield ash boar card=THORNBACK_BOAR"));
    CObject* boar = Get("boar");
    ASSERT_NE(boar->GetCardModel(), nullptr);
    EXPECT_EQ(Log(boar), (Calls{"frame name", "lumps \\Art_Assets\\illustrations\\7030 \\Art_Assets\\illustrations\\0030"}));
    // Only a lower bound, so the test does not fix how many ticks the loading takes.
    EXPECT_GE(presentation.ticks, 1);
    EXPECT_EQ(Update(boar), Calls{}) << "nothing changed, nothing is rebuilt";

    Log(boar).clear();
    // Stays empty, because the boar does not glow. The log still says "effects collected", since
    // that entry depends only on a list being passed.
    CardModelEffectList effects;
    boar->DestroyCardModel(&effects, true);
    // The order matters: the effects are collected first, while the old model still exists, and
    // its render data is released before the model is deleted.
    EXPECT_EQ(Log(boar), (Calls{"effects collected", "render data released", "deleted"}));
    EXPECT_EQ(boar->GetCardModel(), nullptr);
    EXPECT_EQ(Update(boar), Calls{}) << "an object without a model is left alone";

    // A card shown outside a duel takes the standalone services' presentation.
    const CardSpecPtr spec = CDataLoader::Instance()->GetCard(L"HEARTHKEEPER", CARD_LOAD_FULL);
    ASSERT_NE(spec, nullptr);
    DuelServices standalone;
    standalone.presentation = &presentation;
    // Must come before the object is made, because an object without a duel gets its model during
    // construction too.
    SetStandaloneServices(standalone);
    auto shown = std::make_unique<CObject>(nullptr, spec, nullptr, 1, true, 0, false);
    EXPECT_NE(shown->GetCardModel(), nullptr);
    shown.reset();
    // The default services go back in after the shown object is gone, so the standalone services
    // no longer name this fixture's presentation. The next object then shows what those defaults
    // give.
    SetStandaloneServices(DuelServices{});
    auto plain = std::make_unique<CObject>(nullptr, spec, nullptr, 2, true, 0, false);
    EXPECT_EQ(plain->GetCardModel(), nullptr) << "the headless presentation makes no models";
}

TEST_F(ObjectCardModelTest, EachChangeRebuildsOnlyTheParts)
{
    ASSERT_TRUE(Board("battlefield ash boar card=THORNBACK_BOAR\n"
                      "battlefield ash keeper card=HEARTHKEEPER\n"
                      "battlefield ash sapling card=SAPLING_TOKEN\n"
                      "battlefield ash forest card=FOREST"));
    // The keeper is on this board only to lend its ability to the others.
    const CCardAbility* keeperAbility = Get("keeper")->GetSpec()->GetAbilities().at(0).get();
    const Calls frame = {"frame name", "frame", "power box"};
    const Calls text = {"text lumps", "rules text"};
    // Takes its first list by value, so frame and text stay unchanged and can be used again in
    // other rows.
    const auto join = [](Calls a, const Calls& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* name;
        const char* object;
        std::function<void(CCardCharacteristics&)> change;
        Calls calls;
    };
    // What gets rebuilt depends on the kind of card as well as on the change. A new ability on the
    // boar rebuilds its text alone, while on a token or a basic land it rebuilds the frame as
    // well. "visible" comes last whenever something was rebuilt and is absent when nothing was, as
    // in the row for power alone.
    const Case cases[] = {
        {"colour", "boar", [](CCardCharacteristics& c) { c.GetColour().AddColour(COLOUR_RED); }, join(frame, {"visible"})},
        {"card types", "boar", [](CCardCharacteristics& c) { c.GetWritableCardType()->AddType(CARD_TYPE_ARTIFACT); }, {"power box", "visible"}},
        {"supertypes", "boar", [](CCardCharacteristics& c) { c.GetWritableSupertype()->AddSupertype(SUPERTYPE_LEGENDARY); }, {"power box", "visible"}},
        {"abilities", "boar", [&](CCardCharacteristics& c) { c.AddAbility(keeperAbility, false, nullptr, nullptr); },
         join(text, {"visible"})},
        {"a token's abilities", "sapling",
         [&](CCardCharacteristics& c) { c.AddAbility(keeperAbility, false, nullptr, nullptr); },
         join(join(frame, text), {"visible"})},
        {"a basic land's abilities", "forest",
         [&](CCardCharacteristics& c) { c.AddAbility(keeperAbility, false, nullptr, nullptr); },
         join(join(frame, text), {"visible"})},
        {"colour and abilities of a token", "sapling",
         [&](CCardCharacteristics& c) {
             // Both changes call for the frame, yet it is built once: the expected list is the
             // same six calls as for the token's abilities alone, namely frame name, frame, power
             // box, text lumps, rules text and visible.
             c.GetColour().AddColour(COLOUR_BLUE);
             c.AddAbility(keeperAbility, false, nullptr, nullptr);
         },
         join(join(frame, text), {"visible"})},
        {"power alone", "boar", [](CCardCharacteristics& c) { c.AddPower(3); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CObject* object = Get(c.object);
        c.change(object->GetCharacteristics());
        EXPECT_EQ(Update(object), c.calls);
        // All rows share one board, so the object and its model are both brought back here. If the
        // model were left as it was, the next row's update would also undo this row's change:
        // after the colour row, the card types row would log the frame calls as well.
        object->ResetCharacteristics();
        object->UpdateCardModel(); // back as printed
        // The count must still be 1, so the rebuilds went to the model made with the object. A
        // missing model gives -1 and fails the same check.
        EXPECT_EQ(object->GetCardModel() ? presentation.made[object] : -1, 1) << "the same model throughout";
    }
}

TEST_F(ObjectCardModelTest, NewArtReplacesTheModelAndItsEffectsGoOn)
{
    ASSERT_TRUE(Board("battlefield ash boar card=THORNBACK_BOAR\n"
                      "battlefield ash keeper card=HEARTHKEEPER"));
    CObject* boar = Get("boar");
    // Marks the boar as carrying an effect before the change, so that there is something to move
    // to the new model.
    presentation.glowing.insert(boar);
    // Taking over the keeper's spec changes the art number, and a change of art replaces the whole
    // model where other changes rebuild parts of it.
    boar->GetCharacteristics().SetCardSpec(Get("keeper")->GetSpec());
    const Calls calls = Update(boar);
    EXPECT_EQ(presentation.made[boar], 2);
    // The old model is deleted before the new one starts building, and the new one logs the
    // keeper's paths, 7011 and 0011.
    EXPECT_EQ(calls, (Calls{"effects collected", "render data released", "deleted", "frame name",
                            "lumps \\Art_Assets\\illustrations\\7011 \\Art_Assets\\illustrations\\0011", "visible"}));
    // Collecting the effects took the boar out of this set, so finding it here proves that the
    // list was handed back for the new model.
    EXPECT_TRUE(presentation.glowing.count(boar)) << "the effect runs on the new model";
    // The reference look in slot 0 moves to the new art as well, so later comparisons start from
    // the keeper's picture.
    EXPECT_EQ(boar->GetAppearance(0).artNumber, Get("keeper")->GetSpec()->GetArtNumber());
}

TEST_F(ObjectCardModelTest, TheContinuousEffectPassBringsTheModelBackToAsPrinted)
{
    ASSERT_TRUE(Board("battlefield ash boar card=THORNBACK_BOAR"));
    duel->SetRunning(true);
    CObject* boar = Get("boar");
    // The colour is written straight into the characteristics with no effect behind it, so the
    // pass below finds nothing to keep it and drops it.
    boar->GetCharacteristics().GetColour().AddColour(COLOUR_BLACK);
    boar->UpdateCardModel();
    boar->SetAppearanceDiffers(true);
    // Cleared after the black version was built, so the log holds the calls of the pass alone.
    Log(boar).clear();
    duel->GetStateBasedActions().ReevaluateContinuousEffects();
    // These are the calls of a colour change, this time for taking the black away again.
    EXPECT_EQ(Log(boar), (Calls{"frame name", "frame", "power box", "visible"}));
    EXPECT_FALSE(boar->AppearanceDiffers()) << "it looks as printed again";
    EXPECT_EQ(boar->CompareAppearance(boar->GetAppearance(0), boar->GetAppearance(1), true), 0u);
}

TEST_F(ObjectCardModelTest, AlternativeLandArtShowsAndCreditsTheChosenCard)
{
    const CardSpecPtr glade = CDataLoader::Instance()->GetCard(L"THORNFIELD_GLADE", CARD_LOAD_FULL);
    ASSERT_NE(glade, nullptr);
    // The choice is made before the board, so it already applies when the forest's model is made.
    // Only the forest entry is filled; the mountain has to fall back to its own art.
    presentation.landArt.on = true;
    presentation.landArt.cards[AlternativeLandArt::FOREST] = glade;
    ASSERT_TRUE(Board("battlefield ash forest card=FOREST\n"
                      "battlefield ash mountain card=MOUNTAIN\n"
                      "battlefield ash boar card=THORNBACK_BOAR"));
    CObject* forest = Get("forest");
    const std::wstring artist = forest->GetSpec()->GetArtist();
    struct Case {
        const char* object;
        const char* illustration;
        const char* numbered;
    };
    const Case cases[] = {
        {"forest", "\\Art_Assets\\illustrations\\7099", "\\Art_Assets\\illustrations\\0005"},
        {"mountain", "\\Art_Assets\\illustrations\\7004", "\\Art_Assets\\illustrations\\0004"}, // none set for it
        {"boar", "\\Art_Assets\\illustrations\\7030", "\\Art_Assets\\illustrations\\0030"},
        {"mountain", "\\Art_Assets\\illustrations\\7004", "\\Art_Assets\\illustrations\\0004"}, // after the boar
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        // The records are kept by display kind and every model here has kind 2, so the next row's
        // request may overwrite this one. Both strings are therefore compared before moving on.
        // The mountain's second turn shows that nothing of the boar's paths is left behind.
        const CardIllustrationPaths& paths = Get(c.object)->GetIllustrationPath();
        EXPECT_EQ(paths.illustration, c.illustration);
        EXPECT_EQ(paths.numbered, c.numbered);
    }
    EXPECT_EQ(forest->GetSpec()->GetArtist(), glade->GetArtist());
    forest->GetSpecPtr()->SetArtist(artist); // the loader's card serves the other tests

    // The records are kept by display kind: kinds 5 and 6 share one, others have their own.
    CIllustrationPathTable& table = presentation.IllustrationPaths();
    EXPECT_EQ(&table.ForDisplayKind(5), &table.ForDisplayKind(6));
    EXPECT_NE(&table.ForDisplayKind(1), &table.ForDisplayKind(2));
    // Kinds 0 and 9 arrive at one common record too. The comparisons are by address, so they test
    // whether the record is shared, not whether the contents match.
    EXPECT_EQ(&table.ForDisplayKind(0), &table.ForDisplayKind(9));
    EXPECT_NE(&table.ForDisplayKind(4), &table.ForDisplayKind(5));
}

TEST_F(ObjectCardModelTest, AHumanOwnersMarkedDeckIsHighlighted)
{
    HighlightingProfiles profiles;
    // Set before the board is built, because the highlight is looked for among the calls logged
    // since the models were made.
    services.playerData = &profiles;
    CDuelConfig setup = duel_test::TwoPlayerConfig();
    // A local record for this slot makes ash a local human with a profile. Brine's slot gets none,
    // which is the whole difference between the two seats here.
    setup.teams[0].slots[0].localInfo = CPlayerLocalInfo::Create(0);
    ASSERT_TRUE(BoardFixture::Board(setup, "battlefield ash boar card=THORNBACK_BOAR\n"
                                           "battlefield brine drake card=CLOUDSKEIN_DRAKE"));
    const auto highlighted = [&](CObject* object) {
        const Calls& log = Log(object);
        return std::find(log.begin(), log.end(), "highlighted") != log.end();
    };
    // If ash were another kind of player, the check on the boar would fail for a reason that has
    // nothing to do with highlighting.
    ASSERT_EQ(board->Seat("ash")->GetKind(), PLAYER_KIND_LOCAL_HUMAN);
    EXPECT_TRUE(highlighted(Get("boar")));
    EXPECT_FALSE(highlighted(Get("drake"))) << "a seat without a profile's record has no mark";
}

} // namespace
