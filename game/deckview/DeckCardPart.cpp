/*
 * Answers scripts' questions about one card model and places that model whenever a menu container
 * draws the part. PushToScript prepares the class in the script state before pushing the part.
 * Draw turns the container's rectangle into screen measures for the view, whose NewFrame later
 * reads and clears the drawn flag.
 */
#include "game/deckview/DeckCardPart.h"

#include "game/deckview/DeckCardView.h"

#include "engine/maths/Matrix23.h"
#include "engine/script/LuaObjectCache.h"
#include "menu/draw/ScreenLayout.h"

#include <cmath>

const LuaMethodEntry<CDeckCardPart>* CDeckCardPart::LuaMethods()
{
    static const LuaMethodEntry<CDeckCardPart> methods[] = {
        {"GetCardIndex", &CDeckCardPart::GetCardIndex},
        {"GetLocation", &CDeckCardPart::GetLocation},
        {"IsValid", &CDeckCardPart::IsValid},
        {nullptr},
    };
    return methods;
}

void CDeckCardPart::EnsureClass(IStack& stack)
{
    QV::qv_LubeContent_RegisterClass<CDeckCardPart>();
    lua_State* L = stack.GetLuaThread();
    if (!L) return;
    // The lookup leaves one value, nil in a state without the class yet; popping it keeps the
    // stack balanced.
    qv_Lua_GetClassMetatable(L, LuaClassName());
    const bool known = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (known) return;
    qv_Lua_NewClassMetatable(L, LuaClassName());
    FillMetatable(L);
}

int CDeckCardPart::GetCardIndex(IStack& stack)
{
    stack.Clear();
    stack.PushS32(m_card ? m_card->cardIndex : -1);
    return 1;
}

int CDeckCardPart::GetLocation(IStack& stack)
{
    stack.Clear();
    stack.PushS32(m_card ? m_card->location : DECK_LOCATION_OTHER);
    return 1;
}

int CDeckCardPart::IsValid(IStack& stack)
{
    stack.Clear();
    stack.PushBool(m_card != nullptr);
    return 1;
}

void CDeckCardPart::PushToScript(IStack& stack)
{
    EnsureClass(stack);
    if (lua_State* L = stack.GetLuaThread()) CLuaClass<CDeckCardPart>::Push(L, this);
    else stack.PushNil();
}

void CDeckCardPart::Draw(const QV::DrawState& state, const qvV2* size, int alpha)
{
    if (!m_card || !size || alpha <= 0) return;
    // The container's rectangle on screen: its centre and the lengths of its sides.
    qvV2 centre{0.0f, 0.0f};
    qv_M23_TransformPoint(state.transform, qvV2{size->x * 0.5f, size->y * 0.5f}, centre);
    // Lengths of the transformed sides, so rotation does not shrink them: size x 100 with a = 0, b
    // = 2 gives width 200.
    const float width = std::fabs(size->x) * std::hypot(state.transform.a, state.transform.b);
    const float height = std::fabs(size->y) * std::hypot(state.transform.c, state.transform.d);
    // A failed placement leaves the flag unset, so NewFrame detaches a model nothing else has
    // drawn.
    if (m_view.PlaceOnScreen(*m_card, centre, qvV2{width, height})) m_drawn = true;
}
