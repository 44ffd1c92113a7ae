/*
 * Implements what scripts can do with vectors, colours and 3x4 matrices. Each operation receives a
 * box whose value pointer leads to the native value, pops its arguments from the front of the
 * stack, pushes its results and returns their count. The vector code is written once as templates
 * driven by VectorInfo, and the matrix code takes its transform as a template argument. Operators
 * push a new result, while __newindex, the Into methods, PreMultiply and PostMultiply write
 * through the box. The method tables bind script names to these functions, and the registration at
 * the end hands the box types to a Lua state.
 */
#include "engine/script/LuaMathTypes.h"

#include "engine/script/LuaObjectRef.h"
#include "engine/system/Format.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr char kInvalidIndex[] = "Invalid index";
constexpr char kInvalidMatrixIndex[] = "Invalid index for qvM34";

// ---- component access shared by the vectors ----------------------------------------------------

// The component a key names: a number (or numeric string) 1..count, or one of the letters.
int componentKey(IStack& stack, int count, const char* letters)
{
    // Numbers come first because a numeric string also passes IsNumber, so "2" selects offset 1. A
    // number outside 1..count falls through to the error instead of being tried as a letter.
    if (stack.IsNumber(1)) {
        int32_t key = 0;
        stack.PopS32(key);
        if (key >= 1 && key <= count) return key - 1;
    } else if (stack.IsString(1)) {
        std::string key;
        stack.PopString(key);
        if (key.size() == 1) {
            const char letter = char(std::tolower(static_cast<unsigned char>(key[0])));
            // strchr also finds the terminating zero, so a key made of one zero byte would give an
            // offset past the last component; testing letter rules that out. With "xyz", the key
            // "Y" is lowered and gives 1.
            if (const char* found = std::strchr(letters, letter); found && letter) return int(found - letters);
        }
    }
    // Nothing is returned after this, so the function relies on Error not coming back. The key
    // string lives in the inner block and is already destroyed here.
    stack.Error(kInvalidIndex);
}

// The vector code indexes from this pointer, so the components must be consecutive floats starting
// at x, in the order of VectorInfo's letters.
float* components(qvV2& v) { return &v.x; }
float* components(qvV3& v) { return &v.x; }
float* components(qvV4& v) { return &v.x; }

// Left undefined for other types, so using the vector templates with one of them fails to compile.
// count bounds both the loops and the numeric keys, and a letter's position is its component's
// offset: in "xyzw", w is 3.
template <class V>
struct VectorInfo;
template <>
struct VectorInfo<qvV2> {
    static constexpr int count = 2;
    static constexpr const char* letters = "xy";
    static constexpr const char* name = "qvV2";
    static constexpr const char* divisorText = "Invalid operation, qvV2 cannot be divisor";
};
template <>
struct VectorInfo<qvV3> {
    static constexpr int count = 3;
    static constexpr const char* letters = "xyz";
    static constexpr const char* name = "qvV3";
    static constexpr const char* divisorText = "Invalid operation, qvV3 cannot be divisor";
};
template <>
struct VectorInfo<qvV4> {
    static constexpr int count = 4;
    static constexpr const char* letters = "xyzw";
    static constexpr const char* name = "qvV4";
    static constexpr const char* divisorText = "Invalid operation qvV4 cannot be divisor";
};

// These overloads let the templates pick the right typed stack call from the vector's type alone.
void popVector(IStack& stack, qvV2& out) { stack.PopV2(out); }
void popVector(IStack& stack, qvV3& out) { stack.PopV3(out); }
void popVector(IStack& stack, qvV4& out) { stack.PopV4(out); }
void pushVector(IStack& stack, const qvV2& v) { stack.PushV2(v); }
void pushVector(IStack& stack, const qvV3& v) { stack.PushV3(v); }
void pushVector(IStack& stack, const qvV4& v) { stack.PushV4(v); }

template <class V>
int vectorIndex(qvLuaBox<V>& self, IStack& stack)
{
    const int key = componentKey(stack, VectorInfo<V>::count, VectorInfo<V>::letters);
    stack.PushScalar(components(*self.value)[key]);
    return 1;
}

template <class V>
int vectorNewIndex(qvLuaBox<V>& self, IStack& stack)
{
    // The key has to be popped before the value, as arguments leave from the front. For v.y = 5
    // the key gives offset 1, and 5 is then the first value left.
    const int key = componentKey(stack, VectorInfo<V>::count, VectorInfo<V>::letters);
    float value = 0.0f;
    stack.PopScalar(value);
    components(*self.value)[key] = value;
    return 0;
}

template <class V>
int vectorAdd(qvLuaBox<V>& self, IStack& stack)
{
    V other{};
    popVector(stack, other);
    // The sum is built in a copy so that neither operand changes: (1,2) + (3,4) pushes (4,6).
    V out = *self.value;
    for (int i = 0; i < VectorInfo<V>::count; ++i) components(out)[i] += components(other)[i];
    pushVector(stack, out);
    return 1;
}

template <class V>
int vectorSub(qvLuaBox<V>& self, IStack& stack)
{
    V other{};
    popVector(stack, other);
    // The popped operand is subtracted from the receiver, so the order matters: (5,7) - (2,3)
    // pushes (3,4).
    V out = *self.value;
    for (int i = 0; i < VectorInfo<V>::count; ++i) components(out)[i] -= components(other)[i];
    pushVector(stack, out);
    return 1;
}

template <class V>
int vectorMul(qvLuaBox<V>& self, IStack& stack)
{
    // Lua calls __mul for both v * 2 and 2 * v, with the operands in written order, so the vector
    // itself may still stand among the arguments. It has to go before the factor is popped.
    QV::LuaBindingDetail::DropOwnReference(&self, stack);
    float factor = 0.0f;
    stack.PopScalar(factor);
    V out = *self.value;
    for (int i = 0; i < VectorInfo<V>::count; ++i) components(out)[i] *= factor;
    pushVector(stack, out);
    return 1;
}

template <class V>
int vectorDiv(qvLuaBox<V>& self, IStack& stack)
{
    // Finding the vector among the arguments here means it was written on the right, as in 6 / v,
    // which has no meaning and raises an error. v / 6 goes on to the division.
    if (QV::LuaBindingDetail::DropOwnReference(&self, stack)) stack.Error("%s", VectorInfo<V>::divisorText);
    float divisor = 0.0f;
    stack.PopScalar(divisor);
    V out = *self.value;
    // Two components are divided directly, while three and four are multiplied by the reciprocal.
    // The two ways can differ in the last bit, so merging them could change results slightly. A
    // zero divisor raises no script error in either.
    if constexpr (VectorInfo<V>::count == 2) {
        for (int i = 0; i < 2; ++i) components(out)[i] /= divisor;
    } else {
        const float reciprocal = 1.0f / divisor;
        for (int i = 0; i < VectorInfo<V>::count; ++i) components(out)[i] *= reciprocal;
    }
    pushVector(stack, out);
    return 1;
}

template <class V>
int vectorUnm(qvLuaBox<V>& self, IStack& stack)
{
    stack.Drop(1); // Lua 5.1 passes the operand a second time
    V out = *self.value;
    for (int i = 0; i < VectorInfo<V>::count; ++i) components(out)[i] = -components(out)[i];
    pushVector(stack, out);
    return 1;
}

template <class V>
int vectorToString(qvLuaBox<V>& self, IStack& stack)
{
    std::string text;
    char number[64];
    for (int i = 0; i < VectorInfo<V>::count; ++i) {
        // The longest float text takes 49 characters (sign, 39 digits, point, 8 decimals), so 64
        // is enough. The vector (1, 2.5) reads "1.00000000,2.50000000", with no spaces.
        std::snprintf(number, sizeof number, "%0.8f", double(components(*self.value)[i]));
        if (i) text += ",";
        text += number;
    }
    stack.PushString(text);
    return 1;
}

template <class V>
int vectorScaleInto(qvLuaBox<V>& self, IStack& stack)
{
    float factor = 0.0f;
    stack.PopScalar(factor);
    // Writes to the boxed vector itself and returns no result, unlike __mul, which leaves its
    // operand alone.
    for (int i = 0; i < VectorInfo<V>::count; ++i) components(*self.value)[i] *= factor;
    return 0;
}

template <class V>
int vectorInvScaleInto(qvLuaBox<V>& self, IStack& stack)
{
    float divisor = 0.0f;
    stack.PopScalar(divisor);
    // One division serves all components: a divisor of 4 multiplies each by 0.25.
    const float reciprocal = 1.0f / divisor;
    for (int i = 0; i < VectorInfo<V>::count; ++i) components(*self.value)[i] *= reciprocal;
    return 0;
}

template <class V>
float lengthSq(const V& v)
{
    float sum = 0.0f;
    // The const_cast is there only because components takes a non-const reference; nothing is
    // written. (3,4) gives 25.
    for (int i = 0; i < VectorInfo<V>::count; ++i) sum += components(const_cast<V&>(v))[i] * components(const_cast<V&>(v))[i];
    return sum;
}

template <class V>
int vectorNormInto(qvLuaBox<V>& self, IStack&)
{
    // A zero vector divides by zero, as the engine's own normalising-in-place does not guard it.
    const float reciprocal = 1.0f / std::sqrt(lengthSq(*self.value));
    // The reciprocal must be fixed before this loop, since the loop overwrites the components the
    // length is computed from. (3,4) has length 5 and becomes (0.6,0.8).
    for (int i = 0; i < VectorInfo<V>::count; ++i) components(*self.value)[i] *= reciprocal;
    return 0;
}

template <class V>
int vectorLength(qvLuaBox<V>& self, IStack& stack)
{
    stack.PushScalar(std::sqrt(lengthSq(*self.value)));
    return 1;
}

template <class V>
int vectorLengthSq(qvLuaBox<V>& self, IStack& stack)
{
    stack.PushScalar(lengthSq(*self.value));
    return 1;
}

int v3Dot(qvLuaV3Box& self, IStack& stack)
{
    qvV3 w{};
    stack.PopV3(w);
    stack.PushScalar(qv_V3_Dot(*self.value, w));
    return 1;
}

int v3Cross(qvLuaV3Box& self, IStack& stack)
{
    qvV3 w{};
    stack.PopV3(w);
    qvV3 out;
    // The receiver is the left operand; swapping the two would flip the sign of the result.
    qv_V3_Cross(*self.value, w, out);
    stack.PushV3(out);
    return 1;
}

// ---- colours ------------------------------------------------------------------------------------

float& colourChannel(IStack& stack, QV::FloatColour& colour)
{
    // Unlike the vectors, colours take no numeric keys: a number or a numeric string skips this
    // block and ends in the error. The channel is returned by reference so that reading and
    // assigning share this lookup.
    if (stack.IsString(1) && !stack.IsNumber(1)) {
        std::string key;
        stack.PopString(key);
        if (key.size() == 1) {
            switch (std::tolower(static_cast<unsigned char>(key[0]))) {
            case 'r': return colour.r;
            case 'g': return colour.g;
            case 'b': return colour.b;
            case 'a': return colour.a;
            default: break;
            }
        }
    }
    stack.Error(kInvalidIndex);
}

int colourIndex(qvLuaColourBox& self, IStack& stack)
{
    const float value = colourChannel(stack, *self.value);
    // Channels are stored as fractions but read by scripts on a 0..255 scale: a stored 0.5 reads
    // as 127.5.
    stack.PushScalar(value * 255.0f);
    return 1;
}

int colourNewIndex(qvLuaColourBox& self, IStack& stack)
{
    float& channel = colourChannel(stack, *self.value);
    float value = 0.0f;
    stack.PopScalar(value);
    // A value above 1 is taken as 0..255 and anything else as a fraction: 51 stores 0.2, and 0.5
    // stores 0.5. Exactly 1 counts as the full fraction, so it reads back as 255.
    channel = value > 1.0f ? value / 255.0f : value;
    return 0;
}

int colourToString(qvLuaColourBox& self, IStack& stack)
{
    const QV::FloatColour& c = *self.value;
    char text[128];
    // Each channel is padded to three characters, so opaque red reads "255,  0,  0,255". Very
    // large channel values cut the text at the buffer's end rather than overrunning it.
    std::snprintf(text, sizeof text, "%3.0f,%3.0f,%3.0f,%3.0f", double(c.r * 255.0f), double(c.g * 255.0f),
                  double(c.b * 255.0f), double(c.a * 255.0f));
    stack.PushString(text);
    return 1;
}

// ---- matrices -----------------------------------------------------------------------------------

// The engine's transforms in the one shape the method templates below take.
qvV3 direction(const qvV3& d, const qvM34& m)
{
    // The result is built in a local, here and in the three functions below, so the engine call
    // never writes to the vector it is still reading, even when matrixApplyInto stores the result
    // over its input.
    qvV3 out;
    qv_V3_MulRowM33(m, d, out);
    return out;
}

qvV3 point(const qvV3& p, const qvM34& m)
{
    qvV3 out;
    qv_M34_TransformPoint(m, p, out);
    return out;
}

qvV3 inverseDirection(const qvV3& d, const qvM34& m)
{
    // Multiplies with the vector on the other side of the matrix, which equals using the
    // transpose. That undoes direction only when the rows are orthonormal: with a uniform scale of
    // 2, a length of 1 becomes 2 and then 4.
    qvV3 out;
    qv_M33_MulV3(m, d, out);
    return out;
}

qvV3 inversePoint(const qvV3& p, const qvM34& m)
{
    qvV3 out;
    qvV3InverseTransformPoint(m, p, out);
    return out;
}

qvV3& matrixRow(IStack& stack, qvM34& m)
{
    std::string key;
    stack.PopString(key);
    // Accepts R1 to R4 with the letter in either case. The first three select X, Y and Z, and "r4"
    // selects P; any other key reaches the error.
    if (key.size() == 2 && (key[0] == 'R' || key[0] == 'r')) {
        switch (key[1]) {
        case '1': return m.X;
        case '2': return m.Y;
        case '3': return m.Z;
        case '4': return m.P;
        default: break;
        }
    }
    stack.Error(kInvalidMatrixIndex);
}

int matrixIndex(qvLuaM34Box& self, IStack& stack)
{
    // PushV3Ref is given the row inside the matrix, whereas computed results go through PushV3.
    stack.PushV3Ref(matrixRow(stack, *self.value));
    return 1;
}

int matrixNewIndex(qvLuaM34Box& self, IStack& stack)
{
    // The key is in front of the value, so the row is looked up first. The value is popped into a
    // local, and the row is written only once that pop has returned.
    qvV3& row = matrixRow(stack, *self.value);
    qvV3 value{};
    stack.PopV3(value);
    row = value;
    return 0;
}

int matrixToString(qvLuaM34Box& self, IStack& stack)
{
    const qvM34& m = *self.value;
    std::string text;
    char line[160];
    // Every row ends in a newline, the last one included. Three floats of at most 49 characters,
    // two commas, the newline and the terminator need 151 bytes of the 160.
    for (const qvV3* row : {&m.X, &m.Y, &m.Z, &m.P}) {
        std::snprintf(line, sizeof line, "%0.8f,%0.8f,%0.8f\n", double(row->x), double(row->y), double(row->z));
        text += line;
    }
    stack.PushString(text);
    return 1;
}

int matrixMultiply(qvLuaM34Box& self, IStack& stack)
{
    qvM34 other{};
    stack.PopM34(other);
    qvM34 out{};
    // The argument goes first and the receiver second, so a:Multiply(b) computes qv_Lua_M34Then(b,
    // a). Swapping them would change the result, as matrix products do not commute.
    qv_Lua_M34Then(other, *self.value, out);
    stack.PushM34(out);
    return 1;
}

int matrixPreMultiply(qvLuaM34Box& self, IStack& stack)
{
    qvM34 other{};
    stack.PopM34(other);
    qvM34 out{};
    // Same order as matrixMultiply, but stored in the receiver. The product goes to a separate
    // matrix because the receiver is also an input.
    qv_Lua_M34Then(other, *self.value, out);
    *self.value = out;
    return 0;
}

int matrixPostMultiply(qvLuaM34Box& self, IStack& stack)
{
    qvM34 other{};
    stack.PopM34(other);
    qvM34 out{};
    // Here the receiver goes first and the argument second, the reverse of PreMultiply.
    qv_Lua_M34Then(*self.value, other, out);
    *self.value = out;
    return 0;
}

template <qvV3 (*Transform)(const qvV3&, const qvM34&)>
int matrixApply(qvLuaM34Box& self, IStack& stack)
{
    // Works on a popped copy, so the script's vector stays as it was and the transformed one is
    // pushed as the result.
    qvV3 v{};
    stack.PopV3(v);
    stack.PushV3(Transform(v, *self.value));
    return 1;
}

template <qvV3 (*Transform)(const qvV3&, const qvM34&)>
int matrixApplyInto(qvLuaM34Box& self, IStack& stack)
{
    // The box itself is popped rather than a vector value, because the result must be written to
    // the vector the script holds.
    qvLuaV3Box* target = nullptr;
    qv_Lua_PopObject(stack, target);
    // Without a vector to write the call is a script error rather than a silent no-op.
    if (!target || !target->value) stack.Error("qvM34 - expected a qvV3 to transform in place");
    *target->value = Transform(*target->value, *self.value);
    return 0;
}

// ---- method tables ------------------------------------------------------------------------------

template <class Box>
using Entry = LuaMethodEntry<Box>;

// Leaves the member pointer null, which is what makes CallEntry use the free function; a box has
// no members of its own to bind.
template <class Box>
constexpr Entry<Box> fn(const char* name, int (*function)(Box&, IStack&))
{
    return Entry<Box>{name, nullptr, function};
}

} // namespace

void qv_Lua_M34Then(const qvM34& first, const qvM34& second, qvM34& out)
{
    // Callers here pass an out distinct from both inputs; keep that when adding one.
    qv_M34_ProductInto(first, second, out);
}

const LuaMethodEntry<qvLuaV2Box>* LuaTypeTraits<qvLuaV2Box>::Methods()
{
    using B = qvLuaV2Box;
    // The table is a static local, built on the first call and valid from then on. Loops over it
    // stop at the null name, so new entries must go before the last one.
    static const Entry<B> methods[] = {
        fn<B>("__index", vectorIndex<qvV2>),
        fn<B>("__newindex", vectorNewIndex<qvV2>),
        fn<B>("__add", vectorAdd<qvV2>),
        fn<B>("__sub", vectorSub<qvV2>),
        fn<B>("__mul", vectorMul<qvV2>),
        fn<B>("__div", vectorDiv<qvV2>),
        fn<B>("__unm", vectorUnm<qvV2>),
        fn<B>("__tostring", vectorToString<qvV2>),
        fn<B>("ScaleInto", vectorScaleInto<qvV2>),
        fn<B>("NormInto", vectorNormInto<qvV2>),
        fn<B>("Length", vectorLength<qvV2>),
        fn<B>("LengthSq", vectorLengthSq<qvV2>),
        Entry<B>{nullptr},
    };
    return methods;
}

const LuaMethodEntry<qvLuaV3Box>* LuaTypeTraits<qvLuaV3Box>::Methods()
{
    using B = qvLuaV3Box;
    // Dot and Cross appear only here, as they are written for three components rather than as
    // templates.
    static const Entry<B> methods[] = {
        fn<B>("__index", vectorIndex<qvV3>),
        fn<B>("__newindex", vectorNewIndex<qvV3>),
        fn<B>("__add", vectorAdd<qvV3>),
        fn<B>("__sub", vectorSub<qvV3>),
        fn<B>("__mul", vectorMul<qvV3>),
        fn<B>("__div", vectorDiv<qvV3>),
        fn<B>("__unm", vectorUnm<qvV3>),
        fn<B>("__tostring", vectorToString<qvV3>),
        fn<B>("ScaleInto", vectorScaleInto<qvV3>),
        fn<B>("InvScaleInto", vectorInvScaleInto<qvV3>),
        fn<B>("NormInto", vectorNormInto<qvV3>),
        fn<B>("Length", vectorLength<qvV3>),
        fn<B>("LengthSq", vectorLengthSq<qvV3>),
        fn<B>("Dot", v3Dot),
        fn<B>("Cross", v3Cross),
        Entry<B>{nullptr},
    };
    return methods;
}

const LuaMethodEntry<qvLuaV4Box>* LuaTypeTraits<qvLuaV4Box>::Methods()
{
    using B = qvLuaV4Box;
    // Has no Length, LengthSq or NormInto entries, so those names are not bound for four
    // components, although the templates would accept them.
    static const Entry<B> methods[] = {
        fn<B>("__index", vectorIndex<qvV4>),
        fn<B>("__newindex", vectorNewIndex<qvV4>),
        fn<B>("__add", vectorAdd<qvV4>),
        fn<B>("__sub", vectorSub<qvV4>),
        fn<B>("__mul", vectorMul<qvV4>),
        fn<B>("__div", vectorDiv<qvV4>),
        fn<B>("__unm", vectorUnm<qvV4>),
        fn<B>("__tostring", vectorToString<qvV4>),
        fn<B>("ScaleInto", vectorScaleInto<qvV4>),
        fn<B>("InvScaleInto", vectorInvScaleInto<qvV4>),
        Entry<B>{nullptr},
    };
    return methods;
}

const LuaMethodEntry<qvLuaColourBox>* LuaTypeTraits<qvLuaColourBox>::Methods()
{
    using B = qvLuaColourBox;
    // No arithmetic is bound for colours; scripts change them one channel at a time.
    static const Entry<B> methods[] = {
        fn<B>("__index", colourIndex),
        fn<B>("__newindex", colourNewIndex),
        fn<B>("__tostring", colourToString),
        Entry<B>{nullptr},
    };
    return methods;
}

const LuaMethodEntry<qvLuaM34Box>* LuaTypeTraits<qvLuaM34Box>::Methods()
{
    using B = qvLuaM34Box;
    // "__mul" and "Multiply" share one function, so both use the same operand order. The VApplyV3
    // names are bound to the direction transforms and the ApplyV3 names to the point transforms,
    // each in a pushing and an Into form.
    static const Entry<B> methods[] = {
        fn<B>("__index", matrixIndex),
        fn<B>("__newindex", matrixNewIndex),
        fn<B>("__tostring", matrixToString),
        fn<B>("__mul", matrixMultiply),
        fn<B>("Multiply", matrixMultiply),
        fn<B>("PreMultiply", matrixPreMultiply),
        fn<B>("PostMultiply", matrixPostMultiply),
        fn<B>("ApplyV3", matrixApply<point>),
        fn<B>("VApplyV3", matrixApply<direction>),
        fn<B>("InvApplyV3", matrixApply<inversePoint>),
        fn<B>("InvVApplyV3", matrixApply<inverseDirection>),
        fn<B>("ApplyV3Into", matrixApplyInto<point>),
        fn<B>("VApplyV3Into", matrixApplyInto<direction>),
        fn<B>("InvApplyV3Into", matrixApplyInto<inversePoint>),
        fn<B>("InvVApplyV3Into", matrixApplyInto<inverseDirection>),
        Entry<B>{nullptr},
    };
    return methods;
}

void qv_Lua_RegisterMathTypes(lua_State* L)
{
    // Registration applies to the given state, and each box type needs its own line here besides
    // its method table.
    CLuaType<qvLuaV2Box>::Register(L);
    CLuaType<qvLuaV3Box>::Register(L);
    CLuaType<qvLuaV4Box>::Register(L);
    CLuaType<qvLuaColourBox>::Register(L);
    CLuaType<qvLuaM34Box>::Register(L);
}
