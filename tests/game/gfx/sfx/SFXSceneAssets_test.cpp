// The engine side of the effects' lumps: clones are whole effect trees, a lump hung under a card
// goes without taking the card with it, a model file that is not there gives nothing, and the
// manager's clones of a real tree are freed once each (the sanitizer run checks the freeing).
#include "game/gfx/sfx/SFXSceneAssets.h"

#include "engine/scene/DoItAllParticleEmitter.h"
#include "engine/scene/Lump.h"
#include "engine/system/Hash.h"

#include <gtest/gtest.h>

using namespace GFX;

namespace {

QV::Lump* Tree()
{
    QV::Lump* root = qv_Lump_New("SPARK");
    qv_Lump_AttachLast(qv_Lump_New("CHILD_A"), root);
    qv_Lump_AttachLast(qv_Lump_New("CHILD_B"), root);
    return root;
}

int Count(QV::Lump* root, uint32_t bits)
{
    int n = (root->flags & bits) == bits ? 1 : 0;
    for (QV::Lump* c = root->child; c; c = c->next) n += Count(c, bits);
    return n;
}

class TreeAssets : public SFXSceneAssets {
public:
    void* LoadModelLump(const std::string& file) override
    {
        if (file != "SPARK") return SFXSceneAssets::LoadModelLump(file);
        QV::Lump* lump = Tree();
        qv_Lump_ClearFlagsRecursive(LUMP_ACTIVE, lump);
        return lump;
    }
};

class OneWorld : public ISFXWorld {
public:
    SFXObjectFacts Facts(const VOR::CObject*) const override
    {
        SFXObjectFacts f;
        CardSfxEntry e;
        e.name = "FLASH";
        e.hash = qv_HashFileName("FLASH");
        f.entries = {e};
        return f;
    }
    bool CanPlay(uint32_t) const override { return true; }
    int LiveParticles(const void*, int) const override { return 1; }
};

} // namespace

TEST(SFXSceneAssets, ClonesDeletesAndMissingFiles)
{
    SFXSceneAssets assets;
    EXPECT_EQ(assets.LoadModelLump("\\SpecialFX\\Emitters\\NotThere.cnt"), nullptr);
    EXPECT_EQ(assets.LoadModelLump(""), nullptr);
    EXPECT_EQ(assets.CloneLump(nullptr), nullptr);
    EXPECT_EQ(assets.LoadSound("chime.wav", false, false), nullptr); // no sound system

    QV::Lump* model = Tree();
    auto* clone = static_cast<QV::Lump*>(assets.CloneLump(model));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(Count(clone, LUMP_NO_PICK), 3);
    EXPECT_EQ(Count(model, LUMP_NO_PICK), 0);
    ASSERT_NE(clone->child, nullptr);
    EXPECT_STREQ(clone->child->name, "CHILD_A");

    // Hung under a card, deleted on its own: the card keeps its other children.
    QV::Lump* card = qv_Lump_New("CARD");
    qv_Lump_AttachLast(qv_Lump_New("FACE"), card);
    qv_Lump_AttachLast(clone, card);
    assets.PlaceLump(clone, qvV3{1, 2, 3}); // no particle object: nothing moves
    assets.DeleteLump(clone);
    ASSERT_NE(card->child, nullptr);
    EXPECT_EQ(card->child->next, nullptr);
    qv_Lump_Destroy(card);
    qv_Lump_Destroy(model);
}

TEST(SFXSceneAssets, TheManagersLumpsOnRealTrees)
{
    SFXDefinitions defs;
    defs.AddEmitterModel("SPARK", "SPARK");
    ASSERT_TRUE(defs.ParseDefinitionText(R"(<SFXSpecialFX><SpecialFX name="FLASH"><Emitter name="SPARK" start="SPELL_PLAYED"/><Emitter name="SPARK" start="ONSTOP0"/></SpecialFX></SFXSpecialFX>)", "flash.xml"));
    OneWorld world;
    TreeAssets assets;
    SFXManager manager(defs, world);
    manager.SetAssets(&assets);
    static char card;
    const auto* object = reinterpret_cast<const VOR::CObject*>(&card);
    manager.LoadObjectEffects(object);
    EXPECT_EQ(manager.LoadedModelCount(), 1u);
    EXPECT_EQ(manager.LoadedEmitterCount(), 2u);
    manager.OnRulesEvent(SFX_CODE_SPELL_PLAYED, object, {}, -1, 6, 3, false);
    ASSERT_EQ(manager.Running().size(), 1u);
    auto* running = static_cast<QV::Lump*>(manager.Running()[0]->emitters[0].lump.Get());
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(Count(running, LUMP_ACTIVE), 0); // inactive until the emitter hangs it
    manager.ReleaseObjectEffects(object);
    EXPECT_EQ(manager.LoadedModelCount(), 0u);
    // The running effect's clones go with the manager.
}

TEST(SFXSceneAssets, HangsUnderItsParentAndComesOffACardThatGoes)
{
    QV::Lump* world = qv_Lump_New("WORLD");
    QV::Lump* card = qv_Lump_New("CARD");
    qv_Lump_AttachLast(card, world);
    QV::Lump* face = qv_Lump_New("FACE");
    qv_Lump_AttachLast(face, card);
    SFXSceneAssets assets;
    QV::Lump* model = Tree();
    qv_Lump_ClearFlagsRecursive(LUMP_ACTIVE, model);
    auto* onCard = static_cast<QV::Lump*>(assets.CloneLump(model));
    auto* hidden = static_cast<QV::Lump*>(assets.CloneLump(model));
    auto* loose = static_cast<QV::Lump*>(assets.CloneLump(model));

    // Without a parent or a world root nothing hangs; with a root, what names no parent goes there.
    SFXPlacement own;
    own.parent = SFXParent::ObjectCard;
    assets.Hang(loose, own, nullptr, nullptr);
    EXPECT_EQ(loose->parent, nullptr);
    assets.SetWorldRoot(world);
    assets.parentOf = [&](const SFXPlacement& p, const VOR::CObject*, void* target) -> void* {
        if (p.parent == SFXParent::ObjectCard) return face;
        return p.parent == SFXParent::TargetSlot ? target : nullptr;
    };
    assets.Hang(onCard, own, nullptr, nullptr);
    SFXPlacement unseen = own;
    unseen.keepVisible = false;
    assets.Hang(hidden, unseen, nullptr, nullptr);
    SFXPlacement slot;
    slot.parent = SFXParent::TargetSlot; // a slot without a lump: the world root
    assets.Hang(loose, slot, nullptr, nullptr);
    EXPECT_EQ(onCard->parent, face);
    EXPECT_EQ(hidden->parent, face);
    EXPECT_EQ(loose->parent, world);
    EXPECT_EQ(Count(onCard, LUMP_ACTIVE), 3);
    EXPECT_EQ(Count(onCard, LUMP_HIDDEN), 0);
    EXPECT_EQ(Count(hidden, LUMP_HIDDEN), 3);
    EXPECT_EQ(assets.HungCount(), 3u);

    // The card goes: the two lumps under it come off first, the world's stays.
    EXPECT_EQ(assets.DetachUnder(card), 2);
    EXPECT_EQ(onCard->parent, nullptr);
    EXPECT_EQ(hidden->parent, nullptr);
    EXPECT_EQ(loose->parent, world);
    qv_Lump_Detach(card);
    qv_Lump_Destroy(card);
    EXPECT_EQ(assets.DetachUnder(nullptr), 0);
    // Their owner deletes each once; the world root keeps its other lumps until it goes.
    for (QV::Lump* l : {onCard, hidden, loose}) assets.DeleteLump(l);
    EXPECT_EQ(assets.HungCount(), 0u);
    EXPECT_EQ(world->child, nullptr);
    qv_Lump_Destroy(world);
    qv_Lump_Destroy(model);
}

namespace {

// A tree whose second child carries a one-shot particle emitter.
QV::Lump* EmitterTree(QV::DoItAllParticleEmitter** emitter = nullptr)
{
    QV::Lump* root = Tree();
    QV::DoItAllParticleEmitter* e = qv_DoItAllParticleEmitter_Create(8);
    e->flags &= ~EMITTER_LOOP;
    QV::Lump* holder = qv_Lump_CreateWithObject("EMITTER", e);
    e->Release(); // the lump holds it
    qv_Lump_AttachLast(holder, root->child->next);
    if (emitter) *emitter = e;
    return root;
}

QV::DoItAllParticleEmitter* EmitterOf(QV::Lump* root)
{
    QV::Lump* holder = root->child->next->child;
    return dynamic_cast<QV::DoItAllParticleEmitter*>(holder->object);
}

// Emitter models with a real particle emitter; a clone is a tree of its own (the engine's pool
// of copies is not needed to count).
class EmitterAssets : public SFXSceneAssets {
public:
    void* LoadModelLump(const std::string&) override { return EmitterTree(); }
    void* CloneLump(void*) override { return EmitterTree(); }
};

// A world whose own answer is "nothing alive": only the lumps keep an emitter running.
class EmptyWorld : public OneWorld {
public:
    int LiveParticles(const void*, int) const override { return 0; }
};

} // namespace

TEST(SFXSceneAssets, LiveParticlesAreCountedOnDrawnEmittersOnly)
{
    struct Case {
        const char* what;
        bool emitter, drawn, finished, hidden, loops;
        uint32_t live;
        int want;
    } cases[] = {
        {"no emitter on the tree", false, false, false, false, false, 0, -1},
        {"an emitter never drawn", true, false, false, false, false, 5, -1},
        {"drawn, emitting, 5 alive", true, true, false, false, false, 5, 6},
        {"drawn, emitting, none alive yet", true, true, false, false, false, 0, 1},
        {"drawn, finished, 3 still alive", true, true, true, false, false, 3, 3},
        {"drawn, finished, all gone", true, true, true, false, false, 0, 0},
        {"drawn but hidden", true, true, false, true, false, 5, 0},
        {"drawn, looping and emitting", true, true, false, false, true, 5, -1},
        {"drawn, looping but finished", true, true, true, false, true, 2, 2},
    };
    SFXSceneAssets assets;
    EXPECT_EQ(assets.LiveParticles(nullptr), -1);
    for (const Case& c : cases) {
        QV::DoItAllParticleEmitter* e = nullptr;
        QV::Lump* root = c.emitter ? EmitterTree(&e) : Tree();
        if (e) {
            e->liveCount = c.live;
            if (c.finished) e->flags |= EMITTER_FINISHED;
            if (c.loops) e->flags |= EMITTER_LOOP;
            if (c.drawn) e->owner->captureFrame = 7;
        }
        if (c.hidden) qv_Lump_SetFlagsRecursive(root, LUMP_HIDDEN);
        EXPECT_EQ(assets.LiveParticles(root), c.want) << c.what;
        qv_Lump_Destroy(root);
    }
}

TEST(SFXSceneAssets, ADrawnEmitterRunsUntilItsParticlesAreGone)
{
    SFXDefinitions defs;
    defs.AddEmitterModel("SPARK", "SPARK");
    ASSERT_TRUE(defs.ParseDefinitionText(R"(<SFXSpecialFX><SpecialFX name="FLASH"><Emitter name="SPARK" start="SPELL_PLAYED"/></SpecialFX></SFXSpecialFX>)", "flash.xml"));
    EmptyWorld world;
    EmitterAssets assets;
    SFXManager manager(defs, world);
    manager.SetAssets(&assets);
    static char card;
    const auto* object = reinterpret_cast<const VOR::CObject*>(&card);
    manager.LoadObjectEffects(object);

    // Not drawn yet: the world's answer (nothing alive) ends the effect at the first frame.
    manager.OnRulesEvent(SFX_CODE_SPELL_PLAYED, object, {}, -1, 6, 3, false);
    ASSERT_EQ(manager.Running().size(), 1u);
    manager.Update();
    EXPECT_TRUE(manager.Running().empty());

    // Drawn: it runs while it emits and while its last particles live, whatever the world says.
    manager.OnRulesEvent(SFX_CODE_SPELL_PLAYED, object, {}, -1, 6, 3, false);
    ASSERT_EQ(manager.Running().size(), 1u);
    auto* lump = static_cast<QV::Lump*>(manager.Running()[0]->emitters[0].lump.Get());
    ASSERT_NE(lump, nullptr);
    QV::DoItAllParticleEmitter* e = EmitterOf(lump);
    ASSERT_NE(e, nullptr);
    e->owner->captureFrame = 1;
    e->liveCount = 4;
    for (int frame = 0; frame < 3; ++frame) manager.Update();
    ASSERT_EQ(manager.Running().size(), 1u);
    e->flags |= EMITTER_FINISHED;
    manager.Update();
    ASSERT_EQ(manager.Running().size(), 1u); // four particles still alive
    e->liveCount = 0;
    manager.Update();
    EXPECT_TRUE(manager.Running().empty());
}
