// The rules' view of an object's 3-D card model: what the object asks of the model the board
// presentation makes for it (frame, power and toughness box, rules text, illustration, highlight,
// visibility), the illustration path records the model reads, and the special effects that move
// from a replaced model to its successor. The presentation implements ICardModel and hands new
// models out through IPresentationServices::MakeCardModel; the headless presentation makes none,
// so the rules run without any renderer.
//
// What a caller must know:
// - An object owns its model (CObject::CreateCardModel and friends, ObjectCardModel.cpp); models
//   exist only on the main thread's duel and for objects made outside a duel, never in the
//   computer opponent's copies.
// - Path records are shared by every model of the same display-kind slot: a record holds what
//   the latest GetIllustrationPath wrote, and a model reads it at once.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VOR {

class CCardSpec;
class CObject;

// The two paths a card model's illustration is loaded from.
struct CardIllustrationPaths {
    std::string illustration; // "\Art_Assets\illustrations\" and the art id
    std::string numbered;     // the same folder and the collector number as four digits
};

// One path record per display-kind slot: kinds 1 to 4 one each, 5 and 6 one together, every
// other kind the last.
class CIllustrationPathTable {
public:
    static constexpr int32_t SLOT_COUNT = 6;
    static int32_t SlotOf(int32_t displayKind);
    CardIllustrationPaths& ForDisplayKind(int32_t displayKind) { return m_records[size_t(SlotOf(displayKind))]; }

private:
    std::array<CardIllustrationPaths, SLOT_COUNT> m_records;
};

// A special effect running on a card model, handed from a model that is replaced to the new one.
class ICardModelEffect {
public:
    virtual ~ICardModelEffect() = default;
};
using CardModelEffectList = std::vector<std::unique_ptr<ICardModelEffect>>;

// The alternative basic-land art of the game flow: when on, each basic land of a type with a
// card here shows that card's art and credits its artist.
struct AlternativeLandArt {
    enum LandType : int32_t { PLAINS,
                              ISLAND,
                              SWAMP,
                              MOUNTAIN,
                              FOREST,
                              LAND_TYPE_COUNT };
    bool on = false;
    std::array<std::shared_ptr<CCardSpec>, LAND_TYPE_COUNT> cards = {};
};

class ICardModel {
public:
    virtual ~ICardModel() = default;

    // What kind of card the model draws (hand, table, zoom ...); picks its path record.
    virtual int32_t GetDisplayKind() const = 0;
    // Frame and boxes.
    virtual void BuildFrameName() = 0;
    virtual void SetupLumps(const CardIllustrationPaths& paths) = 0;
    virtual void SetupFrame(const CardIllustrationPaths& paths) = 0;
    virtual void SetupPowerToughness() = 0;
    // Rules text (fresh: the text is laid out again, not only refreshed).
    virtual void BuildTextLumps() = 0;
    virtual void BuildRulesText(bool fresh) = 0;
    // The owner's deck is marked for highlighting.
    virtual void SetHighlighted(bool on) = 0;
    // Shows the model (its second display flag cleared) and applies the flags.
    virtual void SetVisible() = 0;
    // Transitions under way end at once (before a played card moves to the stack, when a plane
    // moves), and the layout starts afresh.
    virtual void FinishTransitions() {}
    virtual void FinishColourTransitions() {}
    virtual void ResetLayoutFlags() {}
    // The model's render list holds anything, and releasing it.
    virtual bool HasRenderData() const = 0;
    virtual void ReleaseRenderData() = 0;
};

} // namespace VOR
