// The graphical wheels attachments: they move a car model's four wheel lumps (FL, FR, RL, RR) to
// follow the simulated car through the rig values the wheels attachment publishes. Each frame a
// wheel is raised by its suspension offset (at most its limit, 100.0 unless "graphical_wheel_limits"
// says otherwise), spun by its rotation angle, and the front wheels are steered.
// "SimpleGraphicsWheels" moves the wheel lumps themselves; "GraphicsWheelsWithHubs" raises and
// steers the front wheels' parents (the hubs) and spins the wheels inside them. The wheel lumps
// are named by "wheel_names" (or a text script's [wheel_names] section); a wheel whose name finds
// no lump below the root stays still. Main thread only.
#pragma once

#include "engine/dynamics/DynRig.h"

#include <memory>
#include <string>

struct qvTextScript;

constexpr float QV_GRAPHICAL_WHEEL_LIMIT = 100.0f;
constexpr int QV_GRAPHICAL_WHEELS_STATE = 64;

class qvDynSimpleGraphicalWheels : public qvDynRigAttachment {
public:
    void Configure(const char* parameters) override;
    ~qvDynSimpleGraphicalWheels() override;
    void FrameUpdate() override;
    void Bind() override;
    int StateSize() override { return QV_GRAPHICAL_WHEELS_STATE; }
    void WriteState(uint8_t* record) override;
    void ReadState(const uint8_t* record) override;

    // From a text script: the four names of [wheel_names] and the four limits of
    // [graphical_wheel_limits] (no script: empty names). False as InitialiseWheels.
    bool InitialiseFromScript(QV::Lump* lump, qvTextScript* script);
    // Finds the four wheel lumps below the lump and takes their rest heights; all limits 100.0.
    // False, with a log line and nothing changed, without a lump (the attachment stays inert).
    virtual bool InitialiseWheels(QV::Lump* lump, const char* fl, const char* fr, const char* rl, const char* rr);

    QV::Lump* Root() const { return m_root; }
    QV::Lump* Wheel(int k) const { return m_wheels[k]; }
    float RestHeight(int k) const { return m_rest[k]; }
    float Limit(int k) const { return m_limits[k]; }

protected:
    // The lump whose height wheel k's offset moves (the hub variant: the front wheels' parents).
    virtual QV::Lump* HeightLump(int k) const { return m_wheels[k]; }
    virtual void Steer(float degrees);
    float Offset(int k) const;

    std::unique_ptr<std::string> m_parameters; // kept from Configure until Bind
    QV::Lump* m_root = nullptr;
    QV::Lump* m_wheels[4]{};
    float m_rest[4]{};
    float m_limits[4]{QV_GRAPHICAL_WHEEL_LIMIT, QV_GRAPHICAL_WHEEL_LIMIT, QV_GRAPHICAL_WHEEL_LIMIT,
                      QV_GRAPHICAL_WHEEL_LIMIT};
    float* m_offset[4]{};
    float* m_rotation[4]{};
    float* m_steerAngle = nullptr;
};

class qvDynGraphicalWheelsWithHubs : public qvDynSimpleGraphicalWheels {
public:
    bool InitialiseWheels(QV::Lump* lump, const char* fl, const char* fr, const char* rl, const char* rr) override;

protected:
    QV::Lump* HeightLump(int k) const override;
    void Steer(float degrees) override;
};
