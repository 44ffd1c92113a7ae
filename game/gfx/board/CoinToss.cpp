/*
 * Animates a coin toss by letting transitions write into the record's own fields and copying those
 * fields to the model each frame. Load must come first, since Start and FadeOut do nothing without
 * the transitions it makes. Start aims the transitions at the angles, the position and the
 * colour's alpha, and Update advances them, then colours, places and shows the model. Alpha
 * decides visibility: while it is exactly zero, Update hides the coin and puts it back at its
 * starting position.
 */
#include "game/gfx/board/CoinToss.h"

#include "engine/maths/Random.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpChanges.h"
#include "engine/system/Log.h"

namespace GFX {

// The record's own reference on its colour: the lumps that take the colour add and drop theirs,
// and the last of them dropping it must not delete a member of the record.
CoinToss::CoinToss() { colour.AddRef(); }

CoinToss::~CoinToss() { Release(); }

void CoinToss::AttachModel(QV::Lump* coin, QV::Lump* sceneRoot)
{
    // Handing over the coin already held must not destroy it, hence the second test.
    if (model != nullptr && model != coin)
        qv_Lump_Destroy(model);
    model = coin;
    reportedNoChild = false;
    if (model == nullptr)
        return;
    qv_Lump_SetPosition(model, position);
    if (sceneRoot != nullptr)
        qv_Lump_Attach(model, sceneRoot);
    qv_Lump_SetFlagsRecursive(model, MODEL_HIDDEN | MODEL_NO_PICK);
    // Matches the hidden flag just set, so ApplyVisibility sees a difference and clears the flag
    // once the coin becomes visible.
    appliedVisible = false;
}

void CoinToss::Release()
{
    if (model != nullptr) {
        qv_Lump_Destroy(model);
        // Cleared so that the destructor, which also calls Release, does not destroy the lump
        // twice.
        model = nullptr;
    }
    // The record made the transitions, so it frees them rather than only forgetting them.
    angleTransition.reset();
    positionTransition.reset();
    fadeTransition.reset();
    loaded = false;
}

// Needs a model; Update calls this and ApplyCameraTransform only after its null check.
void CoinToss::PlaceModel()
{
    qvM34 rotation;
    qv_M34_FromEuler(angles.x, angles.y, angles.z, rotation);
    rotation.P = position;
    qvM34 scale = qv_M34_Identity();
    scale.X.x = scale.Y.y = scale.Z.z = MODEL_SCALE;
    qvM34 placed;
    qv_M34_MulInto(scale, rotation, placed);
    qv_Lump_SetMatrix(model, placed);
}

// Multiplies the matrix the model already has, so PlaceModel must rebuild that matrix first each
// frame. Otherwise the camera would be applied on top of the previous frame's result.
void CoinToss::ApplyCameraTransform()
{
    if (camera == nullptr)
        return;
    qvM34 viewed;
    qv_M34_MulInto(model->matrix, *camera, viewed);
    qv_Lump_SetMatrix(model, viewed);
}

void CoinToss::ApplyVisibility()
{
    if (visible == appliedVisible)
        return;
    if (model != nullptr) {
        if (visible)
            qv_Lump_ClearFlagsRecursive(MODEL_HIDDEN, model);
        else
            qv_Lump_SetFlagsRecursive(model, MODEL_HIDDEN);
    }
    appliedVisible = visible;
}

void CoinToss::Load()
{
    position = {0.0f, 0.0f, 5.25f};
    if (!angleTransition)
        angleTransition = std::make_unique<QVVector3TransitionHelper>();
    if (!positionTransition)
        positionTransition = std::make_unique<QVVector3TransitionHelper>();
    if (!fadeTransition)
        fadeTransition = std::make_unique<FloatTransitionHelper>();
    colour = QV::FloatColour(1.0f, 1.0f, 1.0f, 0.0f);
    visible = false;
    appliedVisible = false;
    loaded = true;
}

void CoinToss::Start(int32_t result)
{
    if ((result != 0 && result != 1) || !loaded)
        return;
    visible = true;
    fadeTransition->Start(&colour.a, 1.0f, FADE_SECONDS, 0.0f, UTL_EASE_QUAD);
    // Both end angles lie half a turn apart (990 is 270 past two full turns, 1170 is 90 past
    // three), so the result decides the face. The random start only varies the spin: for result 0,
    // -990 gives 5.5 turns and -1170 gives 6.
    const float from = (qv_Random_Draw() & 1) != 0 ? -990.0f : -1170.0f;
    angles = {from, angles.y, 180.0f};
    angleTransition->Start(&angles, qvV3{result == 0 ? 990.0f : 1170.0f, 0.0f, 180.0f}, FLIP_SECONDS, FLIP_DELAY);
    positionTransition->Start(&position, qvV3{0.0f, 0.0f, 2.05f}, FLIP_SECONDS, FLIP_DELAY);
}

void CoinToss::FadeOut()
{
    if (!loaded)
        return;
    // Finishing first means the fade-out starts from the end value of the running fade. The flip's
    // own transitions are left running.
    if (fadeTransition->IsActive())
        fadeTransition->Finish();
    fadeTransition->Start(&colour.a, 0.0f, FADE_SECONDS, 0.0f, UTL_EASE_QUAD);
}

bool CoinToss::Update(float now)
{
    bool running = false;
    for (GenericTransitionHelper* helper :
         {static_cast<GenericTransitionHelper*>(angleTransition.get()),
          static_cast<GenericTransitionHelper*>(positionTransition.get()),
          static_cast<GenericTransitionHelper*>(fadeTransition.get())})
        if (helper != nullptr && helper->IsActive())
            running = helper->Update(now) || running;
    if (colour.a == 0.0f) {
        position = {0.0f, 0.0f, 5.25f};
        visible = false;
        ApplyVisibility();
        return running;
    }
    visible = true;
    if (model != nullptr) {
        if (model->child != nullptr) {
            qv_Lump_SetColour(model->child, &colour);
        } else if (!reportedNoChild) {
            // A coin scene without its model lump: drawn as it is, uncoloured.
            qv_ScriptLog_Printf("coin toss: the coin %s has no model lump; drawn uncoloured",
                                model->name != nullptr ? model->name : "(unnamed)");
            reportedNoChild = true;
        }
        PlaceModel();
        ApplyCameraTransform();
    }
    // Comes after placement, so a coin that has just become visible already has this frame's
    // matrix.
    ApplyVisibility();
    return running;
}

} // namespace GFX
