#include "game/gfx/board/CoinToss.h"

#include "engine/maths/Random.h"

namespace GFX {

CoinToss::CoinToss() = default;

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
    const float from = (qv_Random_Draw() & 1) != 0 ? -990.0f : -1170.0f;
    angles = {from, angles.y, 180.0f};
    angleTransition->Start(&angles, qvV3{result == 0 ? 990.0f : 1170.0f, 0.0f, 180.0f}, FLIP_SECONDS, FLIP_DELAY);
    positionTransition->Start(&position, qvV3{0.0f, 0.0f, 2.05f}, FLIP_SECONDS, FLIP_DELAY);
}

void CoinToss::FadeOut()
{
    if (!loaded)
        return;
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
    appliedVisible = visible;
    return running;
}

} // namespace GFX
