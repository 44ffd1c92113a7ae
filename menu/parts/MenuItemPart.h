// CLubeMenuItemPart: the base of every part a menu draws. It carries the properties all parts
// share, their running transitions, the owned children in drawing order, and the virtual slots
// through which the menu system updates, draws, feeds input to and queries every part class.
// Colour is not inherited by children; brightness, tint and alpha are; a blend mode of 9
// inherits the parent's. Main thread only.
#pragma once

#include "menu/draw/ScreenLayout.h"
#include "menu/motion/TransitionManager.h"

#include <cstdint>
#include <string>
#include <vector>

class IStack;

namespace QV {

class CLubeMenuItem;
class IProperties;

class CLubeMenuItemPart : public CTransitionManager {
public:
    CLubeMenuItemPart();
    virtual ~CLubeMenuItemPart();
    CLubeMenuItemPart(const CLubeMenuItemPart&) = delete;
    CLubeMenuItemPart& operator=(const CLubeMenuItemPart&) = delete;

    // ---- the slots of every part class
    virtual void SetBlendMode(int32_t mode) { blendMode = mode; }
    virtual int32_t GetBlendMode() const { return blendMode; }
    virtual int CallMethodById(int methodNumber, IStack& stack);
    virtual bool IsOnScreen(const qvM23& placement) const;
    virtual void UpdateSelf(int32_t /*elapsedMs*/) {}
    virtual void Render(const DrawState& /*state*/) {}
    virtual bool HandleInput(int /*control*/) { return false; }
    virtual bool HandlePointer(const qvV2& /*point*/, int /*input*/) { return false; }
    virtual void FlushEvents(CLubeMenuItem* /*item*/) {}
    virtual const char* GetToolTip() const;
    virtual CLubeMenuItem* FindItemUnderPointer(float /*a*/, float /*b*/) { return nullptr; }
    virtual void CheckPropertyWatches(IProperties* /*properties*/) {}
    virtual void OnMenuFocus(bool /*focused*/) {}
    virtual void GetTypeName(const char*& name, const char*& /*subname*/) const { name = "ROOT"; }
    virtual void PushToScript(IStack& stack);

    // ---- the tree
    void AppendChild(CLubeMenuItemPart* part);
    // Takes the part out of whatever tree under this part holds it, then appends it.
    void AppendChildReparenting(CLubeMenuItemPart* part);
    void MoveChildToBack(CLubeMenuItemPart* part);
    CLubeMenuItemPart* FindChildById(int32_t id) const;
    bool RemoveFromTree(const CLubeMenuItemPart* part); // erases without deleting
    void RemoveChildren();                              // deletes all but the excluded
    void DeleteChildren();
    const std::vector<CLubeMenuItemPart*>& Children() const { return m_children; }

    // ---- frames and drawing
    void Update(int32_t elapsedMs);
    void RenderAsRoot(const DrawState& parent);
    void RenderChild(const DrawState& parent);
    void RenderChildren();
    void ComposeDrawState(DrawState& out, const DrawState& parent);
    qvM23 ComposeTransform(const qvM23& parentTransform, const ScreenLayout* layout);
    // The same, written into out (which may be the parent transform itself).
    void ComposeTransformInto(const qvM23& parentTransform, const ScreenLayout* layout, qvM23& out);

    // ---- walks over the descendants
    bool WalkInput(int control);
    bool WalkPointer(const qvV2& point, int input);
    CLubeMenuItem* WalkItemUnderPointer(float a, float b);
    void WalkEvents(CLubeMenuItem* item);
    void WalkPropertyWatches(IProperties* properties);
    void WalkMenuFocus(bool focused);

    // ---- services
    void UpdateColour();
    static uint32_t ModulateColour(uint32_t colour, const DrawState& state);
    static uint32_t CombineAlpha(uint32_t a, uint32_t b) { return (((a * b) >> 8) + a * b + 128) >> 8 & 0xFF; }
    void DrawBounds(uint32_t colour, const qvM23& placement, float width, float height) const;
    std::string FormatDumpLine() const;
    static const char* BlendModeName(int32_t mode);
    void Reset();
    static int32_t NextPartId();

    qvV2 scale{1, 1};
    qvV2 origin{0, 0};
    qvV2 partOrigin{0, 0};
    qvV2 position{0, 0};
    qvV2 size{10, 10};
    qvV2 skew{0, 0};
    float rotation = 0.0f;
    float brightness = 1.0f;
    float tint[3] = {1, 1, 1};
    int32_t blendMode = LUBE_BLEND_INHERIT;
    DrawState drawState;
    uint32_t packedColour = 0xFFFFFFFFu;
    float colour[4] = {255, 255, 255, 255}; // r, g, b, alpha
    uint32_t debugColour = 0xFF0000FFu;
    bool visible = true;
    bool debug = false;
    bool excluded = false;
    bool autoScale = true;
    int32_t screenAnchor = 0;
    int32_t registration = 0;
    int32_t partId = 0;
    int32_t pixelShader = 0;

private:
    std::vector<CLubeMenuItemPart*> m_children;
};

} // namespace QV
