/*
 * Runs the emitter pool through its life: made, updated, and released. Each emitter is the object
 * of a lump of its own, and the two point at each other. An update moves the time on only for an
 * emitter in state 1 whose lump is active; once the time has passed the duration, the emitter is
 * given up and its lump leaves the scene. The cases share slot 0, so each one sets it up afresh.
 */
#include "engine/scene/ProcParticleEmitter.h"

#include "engine/scene/Lump.h"
#include "engine/scene/SceneStream.h"

#include <gtest/gtest.h>

TEST(ProcParticleEmitter, APoolOf32RunsForItsDurationThenLeavesTheScene)
{
    qv_ProcParticleEmitter_CreatePool();
    ASSERT_TRUE(qv_ProcParticleEmitter_PoolExists());
    for (int i = 0; i < QV_PROC_EMITTER_POOL; ++i) {
        QV::Lump* lump = qv_ProcParticleEmitter_Lump(i);
        ASSERT_TRUE(lump);
        EXPECT_STREQ(lump->name, "PPEMIT");
        EXPECT_EQ(lump->object, qv_ProcParticleEmitter_Get(i));
        EXPECT_EQ(qv_ProcParticleEmitter_Get(i)->owner, lump);
        EXPECT_FALSE(qv_ProcParticleEmitter_Get(i)->inUse);
    }
    // One past the last slot gives null, not an emitter.
    EXPECT_EQ(qv_ProcParticleEmitter_Get(QV_PROC_EMITTER_POOL), nullptr);
    QV::Lump* scene = qv_Lump_New("scene");
    struct Case {
        const char* what;
        int state;
        bool active;
        float duration, timeAfter;
        bool inUseAfter, attachedAfter;
    };
    // Two updates of 0.5 s each.
    const Case cases[] = {
        {"time equal to the duration keeps running", 1, true, 0.5f, 1.0f, false, false},
        {"runs on", 1, true, 2.0f, 1.0f, true, true},
        {"state 3 freezes", 3, true, 0.5f, 0.0f, true, true},
        {"an inactive owner keeps its time", 1, false, 0.5f, 0.0f, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QV::ProcParticleEmitter* e = qv_ProcParticleEmitter_Get(0);
        QV::Lump* lump = qv_ProcParticleEmitter_Lump(0);
        qv_Lump_Attach(lump, scene);
        lump->flags = c.active ? (lump->flags | LUMP_ACTIVE) : (lump->flags & ~LUMP_ACTIVE);
        e->inUse = true;
        e->state = c.state;
        e->duration = c.duration;
        e->time = 0;
        qv_ProcParticleEmitter_UpdateAll(0.5f);
        // Picks out the first case. After one update the time is 0.5, equal to the duration, and
        // the emitter still runs; the second takes it to 1.0, which is past it.
        if (c.duration == 0.5f && c.state == 1 && c.active) {
            EXPECT_TRUE(e->inUse) << "at the duration exactly";
            EXPECT_FLOAT_EQ(e->progress, 1.0f);
            EXPECT_FLOAT_EQ(e->frame, 30.0f);
            EXPECT_FLOAT_EQ(e->elapsed, 0.5f);
        }
        qv_ProcParticleEmitter_UpdateAll(0.5f);
        EXPECT_FLOAT_EQ(e->time, c.timeAfter);
        EXPECT_EQ(e->inUse, c.inUseAfter);
        EXPECT_EQ(lump->parent == scene, c.attachedAfter);
        // Puts slot 0 back for the next case: off the scene, and active again after the case that
        // cleared the flag.
        qv_Lump_Detach(lump);
        lump->flags |= LUMP_ACTIVE;
    }
    qvSceneWriter w;
    qv_ProcParticleEmitter_Get(1)->WriteTagged(0, w);
    EXPECT_EQ(w.bytes, (std::vector<uint8_t>{'P', 'R', 'O', 'C'}));
    qv_Lump_Destroy(scene);
    qv_ProcParticleEmitter_ReleaseAll();
    EXPECT_FALSE(qv_ProcParticleEmitter_PoolExists());
    qv_ProcParticleEmitter_UpdateAll(1); // no pool: nothing
}
