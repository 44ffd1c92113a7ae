#pragma once
// Card faces for the effects' tests over a presented duel: a bare root lump each, counted as they
// are built; a face leaving tells the bridge first (as the board's faces do), then its whole tree
// goes. Target models of our own: a root with one child.
#include "game/gfx/sfx/SFXDuelBridge.h"

#include "engine/scene/Lump.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardFace.h"

#include <string>

namespace gfx_test {

class RootFaces : public GFX::ICardFaceBuilder {
public:
    explicit RootFaces(GFX::SFXDuelBridge& bridge) : m_bridge(bridge) {}
    void BuildFace(GFX::CCard& card) override
    {
        if (card.face) return;
        card.face = new GFX::CardFace;
        card.face->root = qv_Lump_New("card");
        ++built;
    }
    void UpdateFrame(GFX::CCard&) override {}
    void UpdatePowerToughness(GFX::CCard&) override {}
    void UpdateTexts(GFX::CCard&) override {}
    void UpdateRulesText(GFX::CCard&, bool) override {}
    void UpdateLook(GFX::CCard&) override {}
    void ReleaseFace(GFX::CCard& card) override
    {
        if (!card.face) return;
        detached += m_bridge.FaceLeaving(card.Object(), card.face->root);
        delete card.face; // its whole tree goes with it
        card.face = nullptr;
    }
    int built = 0;    // faces built
    int detached = 0; // what the bridge let go of as the faces left

private:
    GFX::SFXDuelBridge& m_bridge;
};

inline QV::Lump* TargetModel(const std::string& path)
{
    QV::Lump* root = qv_Lump_New(path.c_str());
    qv_Lump_AttachLast(qv_Lump_New("HEAD"), root);
    return root;
}

} // namespace gfx_test
