// The engine side of the effects' lumps: clones are whole effect trees, a lump hung under a card
// goes without taking the card with it, a model file that is not there gives nothing, and the
// manager's clones of a real tree are freed once each (the sanitizer run checks the freeing).
#include "game/gfx/sfx/SFXSceneAssets.h"

#include "engine/data/FileSystem.h"
#include "engine/maths/Random.h"
#include "engine/scene/DoItAllParticleEmitter.h"
#include "engine/scene/Lump.h"
#include "engine/sound/SoundSystem.h"
#include "engine/system/Clock.h"
#include "engine/system/Hash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
    // A hidden tree that pulls towards a target shows again, all of it, where it hangs.
    QV::Lump* shown = static_cast<QV::Lump*>(assets.CloneLump(model));
    assets.Hang(shown, unseen, nullptr, nullptr);
    ASSERT_EQ(Count(shown, LUMP_HIDDEN), 3);
    assets.Reveal(shown);
    EXPECT_EQ(Count(shown, LUMP_HIDDEN), 0);
    EXPECT_EQ(shown->parent, face);
    assets.DeleteLump(shown);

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

// ---- emitters at run time on real lumps and channels ------------------------------------------
namespace {

// A lump carrying an attractor emitter whose attractor lump is its first child, placed away from
// the origin as a model file would leave it.
QV::Lump* AttractorLump(const char* name, QV::DoItAllParticleEmitter** emitter)
{
    QV::DoItAllParticleEmitter* e = qv_DoItAllParticleEmitter_Create(8);
    e->flags |= EMITTER_ATTRACT;
    QV::Lump* lump = qv_Lump_CreateWithObject(name, e);
    e->Release();
    QV::Lump* target = qv_Lump_New("ATTRACTOR");
    target->matrix.P = {3, 0, 3};
    qv_Lump_AttachLast(target, lump);
    lump->matrix.P = {1, 1, 1};
    if (emitter) *emitter = e;
    return lump;
}

// A short 16-bit mono tone as a WAV file.
void WriteTone(const std::string& path, int frames)
{
    std::ofstream out(path, std::ios::binary);
    auto word = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    const uint32_t data = static_cast<uint32_t>(frames) * 2;
    out.write("RIFF", 4);
    word(36 + data, 4);
    out.write("WAVEfmt ", 8);
    word(16, 4), word(1, 2), word(1, 2), word(22050, 4), word(44100, 4), word(2, 2), word(16, 2);
    out.write("data", 4);
    word(data, 4);
    for (int i = 0; i < frames; ++i) word(static_cast<uint16_t>(static_cast<int16_t>(8000.0 * std::sin(i * 0.2))), 2);
}

} // namespace

// attachToChild finds its child depth first with the case ignored; a name not in the tree hangs
// nothing.
TEST(SFXSceneAssets, AChildIsFoundDepthFirstWhateverItsCase)
{
    SFXSceneAssets assets;
    QV::Lump* card = qv_Lump_New("CARD");
    QV::Lump* frame = qv_Lump_New("FRAME");
    qv_Lump_AttachLast(frame, card);
    QV::Lump* deep = qv_Lump_New("Socket");
    qv_Lump_AttachLast(deep, frame);
    QV::Lump* shallow = qv_Lump_New("SOCKET");
    qv_Lump_AttachLast(shallow, card); // a later sibling of FRAME: found after FRAME's children
    assets.parentOf = [card](const SFXPlacement&, const VOR::CObject*, void*) { return card; };

    QV::Lump* lump = Tree();
    SFXPlacement placement;
    EXPECT_TRUE(assets.HangUnderChild(lump, placement, nullptr, nullptr, "SOCKET"));
    EXPECT_EQ(lump->parent, deep);
    EXPECT_EQ(assets.HungCount(), 1u);
    QV::Lump* other = Tree();
    EXPECT_FALSE(assets.HangUnderChild(other, placement, nullptr, nullptr, "HILT"));
    EXPECT_EQ(other->parent, nullptr);
    EXPECT_FALSE(assets.HangUnderChild(other, placement, nullptr, nullptr, ""));
    assets.DeleteLump(lump);
    qv_Lump_Destroy(other);
    qv_Lump_Destroy(card);
}

// The scan finds attractor emitters on the lump or its direct children and puts a child's
// attractor lump back at its emitter; binding sets the point and the strength by the squared
// distance: 8 beyond 160, 4 beyond 80, 2.5 beyond 9, unchanged nearer.
TEST(SFXSceneAssets, AttractorsAreFoundBoundAndPullByDistance)
{
    SFXSceneAssets assets;
    QV::Lump* plain = Tree();
    EXPECT_FALSE(assets.ScanAttractors(plain));
    EXPECT_FALSE(assets.ScanAttractors(nullptr));

    QV::DoItAllParticleEmitter* own = nullptr;
    QV::Lump* lump = AttractorLump("PULL", &own);
    EXPECT_TRUE(assets.ScanAttractors(lump));

    QV::DoItAllParticleEmitter* child = nullptr;
    QV::Lump* holder = AttractorLump("CHILD_PULL", &child);
    qv_Lump_AttachLast(holder, plain);
    EXPECT_TRUE(assets.ScanAttractors(plain));
    EXPECT_EQ(holder->matrix.P.x, 0.0f);
    EXPECT_EQ(holder->child->matrix.P.x, 0.0f);

    struct Case {
        float x;      // the point, along x from the lump at the origin
        float before; // the strength it had
        float after;
    } cases[] = {{13, 1, 8}, {12, 1, 4}, {10, 1, 4}, {8, 1, 2.5f}, {3, 1, 1}, {2, 0.7f, 0.7f}};
    lump->matrix.P = {0, 0, 0};
    for (const Case& c : cases) {
        own->attractStrength[own->timelineStage] = c.before;
        assets.BindAttractors(lump, {c.x, 0, 0});
        EXPECT_FLOAT_EQ(own->attractStrength[own->timelineStage], c.after) << "d = " << c.x * c.x;
        EXPECT_TRUE(own->explicitTargetSet);
        EXPECT_EQ(own->explicitTarget.x, c.x);
    }
    // A child's emitter is bound too.
    assets.BindAttractors(plain, {0, 0, 20});
    EXPECT_EQ(child->explicitTarget.z, 20.0f);
    EXPECT_FLOAT_EQ(child->attractStrength[child->timelineStage], 8.0f);
    qvV3 at;
    EXPECT_TRUE(assets.LumpPosition(holder, at));
    EXPECT_FALSE(assets.LumpPosition(nullptr, at));
    qv_Lump_Destroy(lump);
    qv_Lump_Destroy(plain);
}

// Effect sounds on OpenAL Soft's loopback output: a channel plays at the effects volume, the slot
// it was given is cleared when it stops, and with the channels used up nothing plays.
TEST(SFXSceneAssets, SoundsPlayOnChannelsThatClearTheirSlot)
{
    char pattern[] = "/tmp/brannoc-sfx-sound-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    WriteTone(folder + "/chime.wav", 22050);
    qv_FileSystem_Reset();
    qv_FileSystem_MountFolder(folder, "#AUDIO");
    {
        qvSoundSystem system(true, 2, QV_SOUND_OUTPUT_LOOPBACK);
        ASSERT_TRUE(system.Initialised());
        qv_SoundSystem_Set(&system);
        SFXSceneAssets assets(&system);
        assets.effectsVolume = [] { return 0.25f; };
        void* sound = assets.LoadSound("CHIME.WAV", false, false);
        ASSERT_NE(sound, nullptr);
        EXPECT_FLOAT_EQ(assets.EffectsVolume(), 0.25f);

        void* slots[3] = {};
        void* first = assets.PlaySound(sound, &slots[0]);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(slots[0], first);
        EXPECT_EQ(system.PlayingChannelCount(), 1);
        assets.SetChannelVolume(first, 0.25f);
        EXPECT_FLOAT_EQ(static_cast<qvSoundChannel*>(first)->GetVolume(), 0.25f);
        EXPECT_NE(assets.PlaySound(sound, &slots[1]), nullptr);
        EXPECT_EQ(assets.PlaySound(sound, &slots[2]), nullptr) << "two channels only";
        EXPECT_EQ(slots[2], nullptr);

        assets.StopChannel(first);
        EXPECT_EQ(slots[0], nullptr);
        EXPECT_EQ(system.PlayingChannelCount(), 1);
        system.StopAllChannels();
        EXPECT_EQ(slots[1], nullptr);
        assets.ReleaseSound(sound);
        qv_SoundSystem_Set(nullptr);
    }
    qv_FileSystem_UnmountFolder(folder);
    std::filesystem::remove_all(folder);
}

// An emitter that cannot count its particles yet runs out once it has emitted and its particles
// have lived: the longest particle life over the tree, after a timeline's stages when it has one.
// The bridge times it from the first question.
TEST(SFXSceneAssets, TheRunOutTimeComesFromTheEmitters)
{
    SFXSceneAssets assets;
    QV::Lump* plain = Tree();
    EXPECT_EQ(assets.RunOutSeconds(plain), -1.0f) << "no particle emitter";
    QV::DoItAllParticleEmitter* deep = nullptr;
    QV::Lump* root = EmitterTree(&deep);
    deep->particleLife[0] = 0.4f;
    deep->particleLife[1] = 1.3f;
    EXPECT_FLOAT_EQ(assets.RunOutSeconds(root), 1.3f);
    QV::DoItAllParticleEmitter* own = nullptr;
    QV::Lump* second = AttractorLump("TIMED", &own);
    own->flags |= EMITTER_TIMELINE;
    own->timelineDuration[0] = 0.5f;
    own->timelineDuration[1] = 0.25f;
    own->timelineDuration[2] = 0.25f;
    own->particleLife[0] = 0.2f;
    own->particleLife[1] = 0.6f;
    qv_Lump_AttachLast(second, root);
    EXPECT_FLOAT_EQ(assets.RunOutSeconds(root), 1.6f) << "1 s of timeline and 0.6 s of life";
    qv_Lump_Destroy(root);
    qv_Lump_Destroy(plain);
}

namespace {

void ExpectNear(const qvV3& a, const qvV3& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

} // namespace

// Turned to the camera: a face lump takes 270 degrees about X, 90 about Y, then the camera's
// turn, and stands 7 units in front of the camera; particles placed at a seat take -90 degrees
// about X, then the camera's turn, and their world position is the seat point, whatever their
// parent's place.
TEST(SFXSceneAssets, FaceAndSeatPlacementsTurnWithTheCamera)
{
    SFXSceneAssets assets;
    qvM34 camera;
    qv_M34_SetRotY(180.0f, camera);
    camera.P = {1, 2, 3};
    assets.SetCamera(camera);

    QV::Lump* face = Tree();
    face->matrix.P = {9, 9, 9};
    assets.FaceCamera(face);
    ExpectNear(face->matrix.P, {1, 2, -4}, "7 in front of a camera looking back along z");
    qvM34 expected;
    qv_M34_SetRotX(270.0f, expected);
    qvM34 turn;
    qv_M34_SetRotY(90.0f, turn);
    qv_M34_Mul(turn, expected);
    qv_M34_Mul(camera, expected);
    ExpectNear(face->matrix.X, expected.X, "X axis");
    ExpectNear(face->matrix.Y, expected.Y, "Y axis");
    ExpectNear(face->matrix.Z, expected.Z, "Z axis");
    assets.FaceCamera(nullptr);

    QV::Lump* parent = qv_Lump_New("PARENT");
    parent->matrix.P = {4, 0, 4};
    QV::DoItAllParticleEmitter* emitter = nullptr;
    QV::Lump* particles = AttractorLump("AT_SEAT", &emitter);
    qv_Lump_AttachLast(particles, parent);
    assets.PlaceLumpAtSeat(particles, {-5, 1, 6});
    qvV3 at;
    ASSERT_TRUE(assets.LumpPosition(particles, at));
    ExpectNear(at, {-5, 1, 6}, "the seat point");
    qv_M34_SetRotX(-90.0f, expected);
    qv_M34_Mul(camera, expected);
    ExpectNear(particles->matrix.Y, expected.Y, "turned to face the seat");
    ExpectNear(particles->matrix.Z, expected.Z, "turned to face the seat");
    // Plain placement keeps the turn it had.
    const qvM34 before = particles->matrix;
    assets.PlaceLump(particles, {0, 0, 0});
    ExpectNear(particles->matrix.Z, before.Z, "unturned");
    // A lump without particles does not move.
    QV::Lump* plain = Tree();
    assets.PlaceLumpAtSeat(plain, {7, 7, 7});
    EXPECT_EQ(plain->matrix.P.x, 0.0f);
    qv_Lump_Destroy(plain);
    qv_Lump_Destroy(parent);
    qv_Lump_Destroy(face);
}

// The effects' particles draw from a record of their own, seeded from the duel: two runs of the
// same effect place the same particles, however many numbers the rest of the program (here the
// shared record, between the frames) draws meanwhile.
TEST(SFXSceneAssets, AnEffectsParticlesAreTheSameInEveryRun)
{
    QV::DoItAllParticleEmitter* model = nullptr;
    QV::Lump* tree = EmitterTree(&model);
    model->flags |= EMITTER_LOOP;
    model->emissionKeys[0][0] = 1.0f, model->emissionKeys[0][1] = 3.0f;   // speeds
    model->emissionKeys[0][2] = 30.0f, model->emissionKeys[0][3] = 90.0f; // particles a second
    model->emissionExtent[0] = 0.1f, model->emissionExtent[1] = 0.5f;
    SFXSceneAssets assets;
    qv_Time_SetFixedStep(1.0f / 30.0f);
    std::vector<std::vector<float>> runs;
    for (int run = 0; run < 2; ++run) {
        SFXSceneAssets::SeedParticles(731056120u);
        auto* copy = static_cast<QV::Lump*>(assets.CloneLump(tree));
        ASSERT_NE(copy, nullptr);
        QV::DoItAllParticleEmitter* e = EmitterOf(copy);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->randomSource, &SFXSceneAssets::ParticleRandomSource());
        qv_Lump_SetFlagsRecursive(copy, LUMP_ACTIVE);
        std::vector<float> where;
        for (int frame = 0; frame < 12; ++frame) {
            for (int i = 0; i < 5 + 11 * run; ++i) qv_Random_Draw();
            qv_Time_FrameUpdate();
            e->owner->captureFrame = qv_Time_FrameCounter();
            e->Update(0);
        }
        for (uint32_t i = 0; i < e->liveCount; ++i)
            where.insert(where.end(), {e->particles[i].position.x, e->particles[i].position.y, e->particles[i].position.z});
        runs.push_back(where);
        assets.DeleteLump(copy);
    }
    qv_Time_SetFixedStep(0.0f);
    EXPECT_GT(runs[0].size(), 3u * 6u) << "the emitter made too few particles to tell";
    EXPECT_EQ(runs[0], runs[1]);
    qv_Lump_Destroy(tree);
}
