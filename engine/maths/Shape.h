// A collision shape: a chain of forms, their joint local bounds and the size of the per-form
// scratch area that collision takes on its stack. The shape owns its forms and destroys them
// with it. The element tests answer for one form in the form's own (shape-local) frame.
#pragma once

#include "engine/maths/Form.h"

struct qvShape {
    qvForm* first = nullptr;
    qvBox bounds{};
    int scratchSize = 0; // bytes: start and trial positions of the largest form plus its edges
    uint16_t label = 0;  // what the shape is made of (the physics' shape label registry)

    // Adds a form at the end of the chain (taking ownership) and updates bounds and scratch size.
    void AddForm(qvForm* form);
    void Update();
    // Destroys every form.
    void Clear();
    int FormCount() const;

    // The segment start + t delta (t in [0, 1]) against one form. A result above 0 is a hit with
    // the fraction, the point and the unit outward normal of the surface hit; 0 a miss, -1 a
    // start inside (fraction 0). flags bit 0 asks for hits from inside too (leaving the form).
    int IntersectElement(const qvV3& start, const qvV3& delta, uint8_t flags, float& fraction, const qvForm& form,
                         qvV3& point, qvV3& normal) const;
    // True when the point (in the form's local frame) lies inside or on the solid form.
    bool ElementContainsPoint(const qvForm& form, const qvV3& point) const;
};

// Squared distance of p from the segment a + s (b - a), s in [0, 1]; s is written when given.
float qv_Shape_SegmentDistanceSq(const qvV3& p, const qvV3& a, const qvV3& b, float* s = nullptr);
