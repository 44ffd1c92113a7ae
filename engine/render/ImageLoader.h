// The background resource loader: one thread that finishes queued images (a texture file's
// pixels read into a record made empty) and then rebuilds queued materials, one item per 1 ms
// cycle, images first, while the main thread keeps drawing. Loading is queued only while the
// loader is asynchronous (state 2) and no synchronous section is open; otherwise every load is
// done at once by its caller. The two pending lists are guarded by one lock, which the loader
// never holds while loading. Readers of texture files and the material code plug in through the
// two hooks below. An image is never destroyed while queued: qv_Image_Release withdraws it.
#pragma once

#include <cstddef>

struct qvImage;
namespace QV {
class Material;
} // namespace QV

enum : int {
    QV_LOADER_NO_THREAD = 0, // no thread running
    QV_LOADER_SYNC = 1,      // running, loads done at once
    QV_LOADER_ASYNC = 2,     // running, loads queued
    QV_LOADER_STOP = 3,      // asked to stop
};

// Starts the thread once per process (it sets state 1 when it runs); 1 when started now, else 0.
int qv_ImageLoader_StartThread();
bool qv_ImageLoader_ThreadExists();
int qv_ImageLoader_State();
// Starts the thread when needed and turns asynchronous loading on (state 1 to 2); the state
// before. The first call waits for the new thread to reach state 1, so it always switches.
int qv_ImageLoader_BeginAsync();
// With wait, first sleeps 1 ms at a time until the loader is idle; then state 2 to 1.
void qv_ImageLoader_EndAsync(bool wait);
void qv_ImageLoader_WaitUntilIdle();
bool qv_ImageLoader_IsAsync();
bool qv_ImageLoader_IsBusy();
void qv_ImageLoader_PushSync();
void qv_ImageLoader_PopSync();
// State 3, and the thread joined once it has finished the item in hand (engine shut-down).
void qv_ImageLoader_Stop();

void qv_ImageLoader_QueueImage(qvImage* image);
void qv_ImageLoader_QueueMaterial(QV::Material* material);
// With more than one image queued, moves this one to the front.
void qv_ImageLoader_MoveToFront(qvImage* image);
bool qv_ImageLoader_IsQueued(const qvImage* image);
// The image's place in the image list (0 next), or -1 when it is not waiting there.
int qv_ImageLoader_QueuePosition(const qvImage* image);
size_t qv_ImageLoader_QueuedImages();
size_t qv_ImageLoader_QueuedMaterials();
// Takes an image out of the image list without loading it; when the loader is reading it at
// that moment, waits (1 ms at a time) until it has finished. The read takes the render lock, so a
// caller holding it must not withdraw an image the loader may have in hand.
void qv_ImageLoader_Withdraw(const qvImage* image);
// Empties a pending list (its entries are dropped, not loaded).
void qv_ImageLoader_ClearImages();
void qv_ImageLoader_ClearMaterials();

// Reads a queued image from its pending file bytes, on the loader thread (the texture-file
// reader installs it); the loader then marks the image loaded, whatever the read gave.
void qv_ImageLoader_SetImageReader(void (*read)(qvImage* image));
// Rebuilds a queued material (the material code installs it).
void qv_ImageLoader_SetMaterialRebuild(void (*rebuild)(QV::Material* material));

// Waits, 1 ms at a time while the loader thread exists, until the image is loaded; a queued image
// is moved to the front first.
void qv_Image_WaitForLoader(qvImage* image);
// qv_Image_Load, then the wait above: the image is complete when this returns (or none).
qvImage* qv_Image_LoadNow(const char* name);
