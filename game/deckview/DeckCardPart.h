// CDeckCardPart: the script face of one card model of the deck editor's card view, what the
// "DeckManager" script object's card-part methods hand out (script class "_CDeckCardPart"). A menu
// script puts it into a custom container part (set_content); each time the container draws, the
// part places its model in the card view so that the card appears centred in the container's
// rectangle on screen, as tall as the rectangle allows, and shows it for that frame.
//
// What a caller must know:
// - The card view owns its parts and keeps each for its own lifetime: a part whose model has gone
//   (the editor closed) draws nothing and is handed out again for a later model, so a container
//   that still holds it never reaches freed memory.
// - A model not drawn by any container between two DeckCardView::NewFrame calls leaves the view
//   at the second one; the next draw brings it back.
// - It takes no input and raises no events. Main thread only.
#pragma once

#include "engine/script/LuaClass.h"
#include "menu/parts/ILubeMIPCustomCallbacks.h"

#include <cstdint>

class DeckCardView;
struct DeckCardObject;

class CDeckCardPart : public CLuaClass<CDeckCardPart>, public QV::ILubeMIPCustomCallbacks {
public:
    explicit CDeckCardPart(DeckCardView& view) : m_view(view) {}
    CDeckCardPart(const CDeckCardPart&) = delete;
    CDeckCardPart& operator=(const CDeckCardPart&) = delete;

    static const char* LuaClassName() { return "_CDeckCardPart"; }
    static const char* LuaGlobalName() { return nullptr; }
    static const LuaMethodEntry<CDeckCardPart>* LuaMethods();
    // The class's metatable in the stack's state (made once there) and the class known to the
    // menus' custom containers.
    static void EnsureClass(IStack& stack);

    // The card object whose model it shows; null once the model has gone.
    const DeckCardObject* Card() const { return m_card; }
    void Attach(const DeckCardObject* card)
    {
        m_card = card;
        m_drawn = false;
    }
    // Drawn by a container since the view's last frame; cleared by the view.
    bool Drawn() const { return m_drawn; }
    void ClearDrawn() { m_drawn = false; }

    // ---- script methods -----------------------------------------------------------------------
    int GetCardIndex(IStack& stack);
    int GetLocation(IStack& stack);
    int IsValid(IStack& stack);

    // ---- ILubeMIPCustomCallbacks -------------------------------------------------------------
    void PushToScript(IStack& stack) override;
    void Update() override {}
    void Draw(const QV::DrawState& state, const qvV2* size, int alpha) override;
    bool HandleControlInput(QV::ILubeInput*) override { return false; }
    bool HandlePointerInput(const qvV2&, QV::ILubeInput*) override { return false; }
    void AttachEventHandler(QV::ILubeContentEventHandler*) override {}

private:
    DeckCardView& m_view;
    const DeckCardObject* m_card = nullptr;
    bool m_drawn = false;
};
