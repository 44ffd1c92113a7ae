/*
 * Owns one camera lump for its whole life: the constructor creates it and the destructor destroys
 * it. The setters write the lump's own matrix and copy it to the world matrix. LookAt aims from
 * the position already stored there, so SetPosition comes first.
 */
#include "game/shell/GameCamera.h"

#include "engine/maths/Matrix.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Lump.h"

#include <cmath>

float FrontEndFieldOfView(float degrees, float aspect)
{
    const float x = degrees == 0.0f ? 35.0f : degrees;
    // The two factors turn degrees into radians and back. At 4:3 the aspect ratio factor is 0.75,
    // so 35 degrees gives atan(0.700 * 0.75), about 27.7.
    return std::atan(std::tan(x * 0.017453292f) * (aspect / 1.7777778f)) * 57.29578f;
}

GameCamera::GameCamera(float fieldOfView) : m_lump(qv_Lump_CreateCamera(fieldOfView))
{
    m_lump->flags |= LUMP_ABSOLUTE;
}

GameCamera::~GameCamera()
{
    if (m_lump) qv_Lump_Destroy(m_lump);
}

QV::Camera* GameCamera::GetCamera() const { return m_lump ? static_cast<QV::Camera*>(m_lump->object) : nullptr; }

void GameCamera::SetPosition(const qvV3& position)
{
    m_lump->matrix.P = position;
    m_lump->worldMatrix = m_lump->matrix;
}

qvV3 GameCamera::GetPosition() const { return m_lump->matrix.P; }

void GameCamera::LookAt(const qvV3& point)
{
    qv_M34_LookAtFrom(m_lump->matrix.P, point, 0.0f, m_lump->matrix);
    m_lump->worldMatrix = m_lump->matrix;
}

void GameCamera::SetFieldOfView(float degrees)
{
    if (QV::Camera* camera = GetCamera()) qv_Camera_SetFOV(camera, degrees);
}

float GameCamera::GetFieldOfView() const
{
    const QV::Camera* camera = GetCamera();
    return camera ? camera->fov : 0.0f;
}

void GameCamera::SetNearFar(float nearPlane, float farPlane)
{
    if (QV::Camera* camera = GetCamera()) qv_Camera_SetNearFar(camera, nearPlane, farPlane);
}
