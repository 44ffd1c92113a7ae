/*
 * Plays frame animations inside a menu part from one of three sources: cells of one sheet, one
 * image a frame, or a flipbook whose frames are set up singly. A setter builds a new animation
 * object and puts it in m_animation; Play, PlayLoop and Stop then steer it, UpdateSelf moves its
 * clock and counts the repeats, and Render has it queue a quad for the current frame. Frame time
 * and blend mode live in that object, so they have to be set again after the frames are replaced.
 * The repeat, pause and looping state belongs to the part and carries over.
 */
#include "menu/parts/LubeMIPAnimation.h"

#include "engine/render/Image.h"
#include "engine/render/ImageLoader.h"
#include "engine/render/ImageMap.h"
#include "engine/system/Clock.h"
#include "menu/draw/MenuDraw.h"
#include "menu/parts/LubePartMethods.h"
#include "menu/system/LubeMethodNames.h"

#include <lua.hpp>

#include <atomic>
#include <cmath>
#include <string>

namespace QV {

namespace {

constexpr int kShowId = 8;
constexpr int kHideId = 9;

bool Loaded(const qvImage* image)
{
    // The flag byte is read atomically, so that it can be polled while an asynchronous load goes
    // on.
    return image && (std::atomic_ref<const uint8_t>(image->flags4).load() & QV_IMG4_LOADED) != 0;
}

void AwaitSize(qvImage* image)
{
    // The callers read width and height right after this, so an image that has no size yet is
    // waited for; one with a size is not, even if its load has not finished.
    if (image && qv_ImageLoader_IsAsync() && (image->width == 0 || image->height == 0)) qv_Image_WaitUntilLoaded(image);
}

// An image through the registry: null for an image set's name or an image that cannot be had.
qvImage* Require(const char* name)
{
    LubeImageRegistry* registry = LubeImageRegistry::Get();
    return registry && name && *name ? registry->Require(name) : nullptr;
}

MenuUvQuad Rectangle(float left, float top, float right, float bottom)
{
    // Corner order is top left, top right, bottom left, bottom right, the same as the local
    // corners in Queue; the two have to match or the image is drawn twisted.
    MenuUvQuad q;
    q.corners[0] = {left, top};
    q.corners[1] = {right, top};
    q.corners[2] = {left, bottom};
    q.corners[3] = {right, bottom};
    return q;
}

MenuUvQuad Zero()
{
    MenuUvQuad q;
    for (qvV2& c : q.corners) c = qvV2{0, 0};
    return q;
}

void ReleaseAll(LubeImageHandles& images)
{
    for (auto& handle : images)
        if (handle) LubeImageRegistry::ReleaseImage(*handle);
    images.clear();
}

} // namespace

// ---- timing ---------------------------------------------------------------------------------------

void CAnimation::Restart()
{
    // Without frames the state stays as it was, so an empty animation does not start playing.
    if (frameCount <= 0) return;
    playing = true;
    elapsed = 0;
    currentFrame = 0;
    framesLeft = frameCount;
}

// With 3 frames of 100 ms, the picture changes at 100 and 200, and at 300 framesLeft reaches 0 and
// playing ends with the last frame still current. The last frame thus gets its full time.
void CAnimation::Update()
{
    if (!playing) return;
    elapsed += qv_FrameLengthMs();
    // A frame time of 0 or less moves one frame an update rather than without end.
    const int32_t step = frameTime > 0 ? frameTime : 0;
    while (elapsed >= step) {
        // The remainder is carried on: a 250 ms update moves two such frames and leaves 50.
        elapsed -= step;
        if (framesLeft > 0) {
            // framesLeft and currentFrame are separate counts: after a script has jumped ahead,
            // the run still takes its remaining steps while the picture waits on the last frame.
            if (int64_t(currentFrame) + 1 < frameCount) ++currentFrame;
            --framesLeft;
        }
        if (framesLeft == 0) {
            playing = false;
            elapsed = 0;
            break;
        }
        if (step == 0) {
            elapsed = 0;
            break;
        }
    }
}

void CAnimation::Queue(const CLubeMenuItemPart& part, const DrawState& state, int32_t blend, qvImage* image,
                       const MenuUvQuad& uv, qvImage* mask, const MenuUvQuad* maskUv, float x, float y, float w, float h)
{
    IMenuDraw* draw = qv_MenuDraw();
    if (!draw) return;
    const qvM23& t = state.transform;
    const qvV2 local[4] = {{x, y}, {x + w, y}, {x, y + h}, {x + w, y + h}};
    MenuImageQuad quad;
    for (int i = 0; i < 4; ++i) {
        quad.corners[i] = qvV2{local[i].x * t.a + local[i].y * t.c + t.tx, local[i].x * t.b + local[i].y * t.d + t.ty};
        quad.uvs[i] = uv.corners[i];
        quad.maskUvs[i] = maskUv ? maskUv->corners[i] : uv.corners[i];
    }
    quad.colour = CLubeMenuItemPart::ModulateColour(part.packedColour, state);
    quad.blend = blend == LUBE_BLEND_INHERIT ? 0 : blend;
    quad.texture = image;
    quad.maskTexture = mask;
    draw->ImageQuad(quad);
}

// ---- the sprite sheet -----------------------------------------------------------------------------

void CMultFrameAnimation::Draw(const CLubeMenuItemPart& part, const DrawState& state)
{
    qvImage* sheet = image.Get();
    if (!sheet || currentFrame >= uvs.size() || !hasCell[currentFrame]) return; // a frame without a cell shows nothing
    Queue(part, state, blendMode, sheet, uvs[currentFrame], mask.Get(), &maskUv, 0, 0, part.size.x, part.size.y);
}

void CMultFrameAnimation::Release()
{
    LubeImageRegistry::ReleaseImage(image);
    LubeImageRegistry::ReleaseImage(mask);
    uvs.clear();
    hasCell.clear();
}

void CMultFrameAnimation::SetFrameUV(uint32_t frame, float left, float top, float right, float bottom)
{
    if (frame >= uvs.size()) return;
    uvs[frame] = Rectangle(left, top, right, bottom);
    hasCell[frame] = true;
}

// ---- one image a frame ----------------------------------------------------------------------------

void CMultImageAnimation::Draw(const CLubeMenuItemPart& part, const DrawState& state)
{
    if (currentFrame >= images.size() || !images[currentFrame]) return;
    qvImage* frame = images[currentFrame]->Get();
    // While loads are asynchronous, a frame still loading is left out of this draw; its time runs
    // on all the same.
    if (!frame || (qv_ImageLoader_IsAsync() && !Loaded(frame))) return;
    Queue(part, state, blendMode, frame, uv, nullptr, nullptr, 0, 0, part.size.x, part.size.y);
}

void CMultImageAnimation::Release()
{
    ReleaseAll(images);
    frameCount = 0;
}

void CMultImageAnimation::SetFrameUV(uint32_t /*frame*/, float left, float top, float right, float bottom)
{
    uv = Rectangle(left, top, right, bottom);
}

void CMultImageAnimation::SetFrameCount(uint32_t count)
{
    // Release has to come first, because it sets frameCount to 0.
    Release();
    for (uint32_t i = 0; i < count; ++i) images.push_back(std::make_unique<LubeImageHandle>());
    frameCount = int32_t(count);
}

// ---- frames set up one by one ---------------------------------------------------------------------

void CFlipBook2Animation::Draw(const CLubeMenuItemPart& part, const DrawState& state)
{
    if (currentFrame >= frames.size() || currentFrame >= images.size()) return;
    qvImage* image = images[currentFrame]->Get();
    if (!image || (qv_ImageLoader_IsAsync() && !Loaded(image))) return;
    const Frame& f = frames[currentFrame];
    // The page sizes are divisors below, so a frame not yet given a page or size is skipped.
    if (f.size.x == 0 || f.size.y == 0 || f.page.x == 0 || f.page.y == 0) return;
    // The page is stretched over the part, and the frame lies at its offset within it. Example:
    // page 100 by 100, part 200 by 50, offset 10, 20 and size 40 by 40 give a quad at 20, 10 of 80
    // by 20.
    const float sx = part.size.x / f.page.x, sy = part.size.y / f.page.y;
    Queue(part, state, blendMode, image, f.uv, nullptr, nullptr, f.offset.x * sx, f.offset.y * sy, f.size.x * sx, f.size.y * sy);
}

void CFlipBook2Animation::Release()
{
    ReleaseAll(images);
    frames.clear();
}

void CFlipBook2Animation::SetFrameUV(uint32_t frame, float left, float top, float right, float bottom)
{
    if (frame < frames.size()) frames[frame].uv = Rectangle(left, top, right, bottom);
}

void CFlipBook2Animation::SetFramePage(uint32_t frame, float x, float y, float w, float h)
{
    if (frame >= frames.size()) return;
    frames[frame].offset = qvV2{x, y};
    frames[frame].page = qvV2{w, h};
}

void CFlipBook2Animation::SetFrameSize(uint32_t frame, float w, float h)
{
    if (frame < frames.size()) frames[frame].size = qvV2{w, h};
}

void CFlipBook2Animation::SetFrameCount(uint32_t count)
{
    Release();
    frames.assign(count, Frame{});
    for (uint32_t i = 0; i < count; ++i) images.push_back(std::make_unique<LubeImageHandle>());
    frameCount = int32_t(count);
}

// The name is not used; the call empties the book.
void CFlipBook2Animation::SetImage(const char* /*name*/) { Release(); }

void CFlipBook2Animation::SetFrameImage(uint32_t frame, const char* name)
{
    // Script frame 0 becomes the largest unsigned number after the caller's frame - 1 and is
    // turned away here, like other frames out of range.
    if (frame >= images.size()) return;
    LubeImageRegistry::ReleaseImage(*images[frame]);
    images[frame]->Set(Require(name));
}

// ---- the part -------------------------------------------------------------------------------------

void CLubeMIPAnimation::SetBlendMode(int32_t mode)
{
    if (m_animation) m_animation->blendMode = mode;
}

int32_t CLubeMIPAnimation::GetBlendMode() const { return m_animation ? m_animation->blendMode : 0; }

int CLubeMIPAnimation::CallMethodById(int methodNumber, IStack& stack)
{
    // Stop comes before the shared call and Play after it, so the animation starts once the shared
    // handler has run.
    if (methodNumber == kHideId) Stop();
    const int results = qv_LubePart_CallByNumber(*this, methodNumber, stack);
    if (methodNumber == kShowId) Play();
    return results;
}

// PlayLoop(3) restarts after the first and second runs and ends after the third, when the count
// falls to 0. A count of 0 means the one run already started; a negative one repeats without end.
void CLubeMIPAnimation::UpdateSelf(int32_t /*elapsedMs*/)
{
    if (!m_animation || paused) return;
    if (m_animation->playing) {
        m_animation->Update();
        if (m_animation->playing) return;
    }
    if (repeats > 0) {
        if (--repeats == 0) return;
        m_animation->Restart();
    } else if (repeats < 0) {
        m_animation->Restart();
    }
}

void CLubeMIPAnimation::Render(const DrawState& state)
{
    if (m_animation) m_animation->Draw(*this, state);
}

void CLubeMIPAnimation::GetTypeName(const char*& name, const char*& /*subname*/) const { name = "flipbook animation"; }

void CLubeMIPAnimation::PushToScript(IStack& stack)
{
    if (lua_State* L = stack.GetLuaThread()) CLuaClass<CLubeMIPAnimation>::Push(L, this);
    else stack.PushNil();
}

void CLubeMIPAnimation::SetSpriteSheet(const char* imageName, const char* maskName, uint32_t columns, uint32_t rows,
                                       uint32_t start, uint32_t count)
{
    m_animation.reset();
    auto sheet = std::make_unique<CMultFrameAnimation>();
    if (imageName && columns != 0 && rows != 0 && count != 0) {
        sheet->frameCount = int32_t(count);
        // Zeroed: a frame the sheet gives no cell keeps an empty rectangle and draws nothing.
        sheet->uvs.assign(count, Zero());
        sheet->hasCell.assign(count, false);
        if (qvImage* image = Require(imageName)) {
            sheet->image.Set(image);
            AwaitSize(image);
            // A size transition still running would write over the new size at its next step.
            RemoveTransition(&size.x);
            RemoveTransition(&size.y);
            // The part takes the size of one cell: a 256 by 128 image in 4 columns and 2 rows
            // gives 64 by 64.
            size = qvV2{float(image->width) / float(columns), float(image->height) / float(rows)};
            const uint32_t first = start - 1; // unsigned: start 0 makes no cell a frame
            const float du = 1.0f / float(columns), dv = 1.0f / float(rows);
            uint32_t cell = 0;
            float top = 0;
            // Cells are numbered row by row. With 4 columns, 2 rows, start 3 and count 4, first is
            // 2: cells 2 to 5 become frames 0 to 3, and frame 2 is cell 4, the first of the second
            // row, at left 0 and top 0.5.
            for (uint32_t row = 0; row < rows; ++row, top += dv) {
                float left = 0;
                for (uint32_t col = 0; col < columns; ++col, ++cell, left += du) {
                    if (cell < first) continue;
                    const uint32_t frame = cell - first;
                    if (frame >= count) continue;
                    sheet->uvs[frame] = Rectangle(left, top, left + du, top + dv);
                    sheet->hasCell[frame] = true;
                }
            }
        }
    }
    if (maskName)
        if (qvImage* mask = Require(maskName)) {
            sheet->mask.Set(mask);
            // The mask keeps one rectangle for the whole run; it does not move from cell to cell.
            sheet->maskUv = MenuUvQuad{};
        }
    m_animation = std::move(sheet);
}

void CLubeMIPAnimation::SetImageList(const std::vector<const char*>& names)
{
    m_animation.reset();
    auto list = std::make_unique<CMultImageAnimation>();
    list->SetFrameCount(uint32_t(names.size()));
    // A name that yields no image still takes a frame, which keeps the timing and the numbers of
    // the others.
    for (size_t i = 0; i < names.size(); ++i) list->images[i]->Set(Require(names[i]));
    if (!list->images.empty())
        if (qvImage* first = list->images[0]->Get()) {
            AwaitSize(first);
            RemoveTransition(&size.x);
            RemoveTransition(&size.y);
            // The first image alone sets the size; the later ones are stretched to it.
            size = qvV2{float(first->width), float(first->height)};
        }
    list->uv = MenuUvQuad{};
    m_animation = std::move(list);
}

void CLubeMIPAnimation::Play()
{
    paused = false;
    if (m_animation) m_animation->Restart();
    repeats = looping ? -1 : 0;
}

void CLubeMIPAnimation::PlayLoop(int32_t count)
{
    paused = false;
    if (m_animation) m_animation->Restart();
    repeats = count;
}

void CLubeMIPAnimation::Stop()
{
    paused = false;
    if (m_animation && m_animation->frameCount > 0) {
        // currentFrame is not reset here; that is left to Restart.
        m_animation->playing = false;
        m_animation->elapsed = 0;
    }
    repeats = looping ? -1 : 0;
}

// ---- script methods -------------------------------------------------------------------------------

int CLubeMIPAnimation::set_image_sequence(IStack& stack)
{
    lua_State* L = stack.GetLuaThread();
    if (stack.Size() > 0 && stack.IsTable(1) && L) {
        // An absolute index, because the fields pushed below would shift one counted from the top.
        // With 3 values on the Lua stack and 2 arguments, the table is at 2.
        const int table = lua_gettop(L) - int(stack.Size()) + 1;
        lua_getfield(L, table, "image");
        const bool sheet = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (sheet) {
            std::string texts[2];
            const char* textKeys[2] = {"image", "mask"};
            for (int i = 0; i < 2; ++i) {
                lua_getfield(L, table, textKeys[i]);
                if (lua_type(L, -1) != LUA_TSTRING) {
                    lua_pop(L, 1);
                    stack.Error("set_image_sequence: the sprite sheet's \"%s\" must be a text", textKeys[i]);
                }
                // Copied before the pop, since Lua may collect a string once nothing refers to it.
                texts[i] = lua_tostring(L, -1);
                lua_pop(L, 1);
            }
            uint32_t numbers[4] = {};
            const char* numberKeys[4] = {"columns", "rows", "start", "count"};
            for (int i = 0; i < 4; ++i) {
                lua_getfield(L, table, numberKeys[i]);
                if (lua_type(L, -1) != LUA_TNUMBER) {
                    lua_pop(L, 1);
                    stack.Error("set_image_sequence: the sprite sheet's \"%s\" must be a number", numberKeys[i]);
                }
                const double v = lua_tonumber(L, -1);
                // Held to the unsigned range first: converting a double outside it is undefined in
                // C++. So -2 becomes 0, and a count of 0 then gives an empty sheet.
                numbers[i] = v <= 0 ? 0u : v >= 4294967295.0 ? 0xFFFFFFFFu
                                                             : uint32_t(v);
                lua_pop(L, 1);
            }
            stack.Clear();
            SetSpriteSheet(texts[0].c_str(), texts[1].empty() ? nullptr : texts[1].c_str(), numbers[0], numbers[1],
                           numbers[2], numbers[3]);
            return 0;
        }
        std::vector<std::string> names;
        const size_t n = lua_objlen(L, table);
        for (size_t i = 1; i <= n; ++i) {
            lua_rawgeti(L, table, int(i));
            // An entry that is not a text becomes an empty name, so the entries after it keep
            // their frame numbers.
            names.push_back(lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "");
            lua_pop(L, 1);
        }
        stack.Clear();
        std::vector<const char*> pointers;
        // The pointers are taken once names is complete, because a growing vector moves its
        // strings and would leave earlier pointers dangling.
        for (const std::string& name : names) pointers.push_back(name.c_str());
        SetImageList(pointers);
        return 0;
    }
    std::vector<std::string> names;
    // The other form passes the names as separate arguments. Each turn removes the first, so index
    // 1 is the next one and the loop ends.
    while (stack.Size() > 0) {
        if (stack.IsString(1)) {
            std::string name;
            stack.PopString(name);
            names.push_back(name);
        } else {
            stack.Drop(1);
            names.emplace_back();
        }
    }
    std::vector<const char*> pointers;
    for (const std::string& name : names) pointers.push_back(name.c_str());
    SetImageList(pointers);
    return 0;
}

int CLubeMIPAnimation::set_frame_time(IStack& stack)
{
    double seconds = 0;
    stack.PopDouble(seconds);
    stack.Clear();
    // Rounded to the nearest millisecond, so 0.04 gives 40 in spite of the fraction's inexact
    // binary form.
    if (m_animation) m_animation->frameTime = int32_t(std::lround(seconds * 1000.0));
    return 0;
}

int CLubeMIPAnimation::get_frame_time(IStack& stack)
{
    stack.Clear();
    stack.PushScalar(m_animation ? float(m_animation->frameTime) / 1000.0f : 0.0f);
    return 1;
}

int CLubeMIPAnimation::play(IStack& stack)
{
    stack.Clear();
    Play();
    return 0;
}

int CLubeMIPAnimation::play_loop(IStack& stack)
{
    int32_t n = 0;
    stack.PopS32(n);
    stack.Clear();
    PlayLoop(n);
    return 0;
}

int CLubeMIPAnimation::pause(IStack& stack)
{
    stack.Clear();
    // Pausing stops UpdateSelf but not Render, so the present frame stays on screen.
    paused = true;
    return 0;
}

int CLubeMIPAnimation::resume(IStack& stack)
{
    stack.Clear();
    paused = false;
    return 0;
}

int CLubeMIPAnimation::stop(IStack& stack)
{
    stack.Clear();
    Stop();
    return 0;
}

int CLubeMIPAnimation::is_playing(IStack& stack)
{
    stack.Clear();
    // A paused run still counts as playing.
    stack.PushBool(m_animation && m_animation->playing);
    return 1;
}

int CLubeMIPAnimation::set_current_frame(IStack& stack)
{
    uint32_t frame = 0;
    stack.PopU32(frame);
    stack.Clear();
    if (!m_animation || m_animation->frameCount <= 0) return 0;
    const uint32_t count = uint32_t(m_animation->frameCount);
    const uint32_t index = frame - 1; // frame 0 wraps past the count: the last frame
    m_animation->currentFrame = index < count ? index : count - 1;
    return 0;
}

int CLubeMIPAnimation::get_current_frame(IStack& stack)
{
    stack.Clear();
    stack.PushS32(m_animation ? int32_t(m_animation->currentFrame) + 1 : 1);
    return 1;
}

int CLubeMIPAnimation::advance_frame(IStack& stack)
{
    int32_t n = 0;
    stack.PopS32(n);
    stack.Clear();
    if (!m_animation || m_animation->frameCount <= 0) return 0;
    const int64_t count = m_animation->frameCount;
    // The remainder of a negative number is negative in C++, hence the added count: from index 0
    // of 5, a step of -7 gives -2, then 3. The wider type keeps the sum from overflowing.
    m_animation->currentFrame = uint32_t(((int64_t(m_animation->currentFrame) + n) % count + count) % count);
    return 0;
}

int CLubeMIPAnimation::set_uv(IStack& stack)
{
    float r[4] = {};
    for (float& v : r) stack.PopScalar(v);
    stack.Clear();
    // What frame 0 means depends on the animation: the first frame for a sheet or flipbook, the
    // whole list for separate images.
    if (m_animation) m_animation->SetFrameUV(0, r[0], r[1], r[2], r[3]);
    return 0;
}

int CLubeMIPAnimation::get_colour(IStack& stack)
{
    stack.Clear();
    // A packed 0xFF8040 is returned as 255, 128, 64; the top byte is left out.
    stack.PushS32(int32_t(packedColour >> 16 & 0xFF));
    stack.PushS32(int32_t(packedColour >> 8 & 0xFF));
    stack.PushS32(int32_t(packedColour & 0xFF));
    return 3;
}

int CLubeMIPAnimation::set_fb2_image(IStack& stack)
{
    const char* name = nullptr;
    if (stack.Size() > 0 && stack.IsString(1)) stack.PopText(name);
    stack.Clear();
    auto book = std::make_unique<CFlipBook2Animation>();
    book->SetImage(name);
    m_animation = std::move(book);
    return 0;
}

int CLubeMIPAnimation::set_fb2_set_num_frames(IStack& stack)
{
    uint32_t n = 0;
    stack.PopU32(n);
    stack.Clear();
    auto book = std::make_unique<CFlipBook2Animation>();
    // Held to what a menu can mean: a frame record each, not a count from a stray number.
    constexpr uint32_t kMostFrames = 4096;
    // A new book drops the frames set before, so the count has to be given ahead of the frame
    // images, rectangles, sizes and pages.
    book->SetFrameCount(n < kMostFrames ? n : kMostFrames);
    m_animation = std::move(book);
    return 0;
}

int CLubeMIPAnimation::set_fb2_set_frame_image(IStack& stack)
{
    uint32_t frame = 0;
    const char* name = nullptr;
    stack.PopU32(frame);
    stack.PopText(name);
    // Copied because the text may belong to the stack, which is cleared next.
    std::string copy = name ? name : "";
    stack.Clear();
    if (m_animation) m_animation->SetFrameImage(frame - 1, copy.c_str());
    return 0;
}

int CLubeMIPAnimation::set_fb2_set_frame_uv(IStack& stack)
{
    uint32_t frame = 0;
    float r[4] = {};
    stack.PopU32(frame);
    for (float& v : r) stack.PopScalar(v);
    stack.Clear();
    if (m_animation) m_animation->SetFrameUV(frame - 1, r[0], r[1], r[2], r[3]);
    return 0;
}

int CLubeMIPAnimation::set_fb2_set_frame_size(IStack& stack)
{
    uint32_t frame = 0, w = 0, h = 0;
    stack.PopU32(frame);
    stack.PopU32(w);
    stack.PopU32(h);
    stack.Clear();
    if (m_animation) m_animation->SetFrameSize(frame - 1, float(w), float(h));
    return 0;
}

int CLubeMIPAnimation::set_fb2_set_frame_page(IStack& stack)
{
    uint32_t frame = 0, x = 0, y = 0, w = 0, h = 0;
    stack.PopU32(frame);
    stack.PopU32(x);
    stack.PopU32(y);
    stack.PopU32(w);
    stack.PopU32(h);
    stack.Clear();
    if (m_animation) m_animation->SetFramePage(frame - 1, float(x), float(y), float(w), float(h));
    return 0;
}

int CLubeMIPAnimation::set_fb2_set_looping(IStack& stack)
{
    bool on = false;
    stack.PopBool(on);
    stack.Clear();
    // Read by Play and Stop when they set repeats, so a run already going is not changed.
    looping = on;
    return 0;
}

const LuaMethodEntry<CLubeMIPAnimation>* CLubeMIPAnimation::LuaMethods()
{
    using T = CLubeMIPAnimation;
    // Built on the first call and kept, because the pointer returned below has to stay good after
    // this method ends.
    static const std::vector<LuaMethodEntry<T>> table = [] {
        static const LuaMethodEntry<T> own[] = {
            {"get_colour", &T::get_colour},
            {"set_image_sequence", &T::set_image_sequence},
            {"set_frame_time", &T::set_frame_time},
            {"get_frame_time", &T::get_frame_time},
            {"play", &T::play},
            {"play_loop", &T::play_loop},
            {"pause", &T::pause},
            {"resume", &T::resume},
            {"stop", &T::stop},
            {"is_playing", &T::is_playing},
            {"set_current_frame", &T::set_current_frame},
            {"get_current_frame", &T::get_current_frame},
            {"advance_frame", &T::advance_frame},
            {"set_uv", &T::set_uv},
            {"set_fb2_image", &T::set_fb2_image},
            {"set_fb2_set_num_frames", &T::set_fb2_set_num_frames},
            {"set_fb2_set_frame_image", &T::set_fb2_set_frame_image},
            {"set_fb2_set_frame_uv", &T::set_fb2_set_frame_uv},
            {"set_fb2_set_frame_size", &T::set_fb2_set_frame_size},
            {"set_fb2_set_frame_page", &T::set_fb2_set_frame_page},
            {"set_fb2_set_looping", &T::set_fb2_set_looping},
            {nullptr},
        };
        size_t count = 0;
        const char* const* names = qv_Lube_PendingMethodNames(LuaClassName(), count);
        return qv_LubePart_BuildTable<T>(names, count, own);
    }();
    return table.data();
}

} // namespace QV
