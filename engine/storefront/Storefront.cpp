/*
 * Holds the one storefront: its back end, the registered callbacks and a queue of deliveries.
 * Events and request answers are not run where they arise; Broadcast and PostResult queue them
 * with a target thread, and Run delivers those of the thread that calls it. A thread that
 * registers a handler or posts a result must therefore pump, or its items stay queued. One
 * recursive lock guards the shared state and is released while handlers run.
 */
#include "engine/storefront/Storefront.h"

#include "engine/storefront/LocalStorefront.h"

#include <algorithm>

namespace QV {

// Splits the id into universe (bits 56 to 63), type (52 to 55), instance (32 to 51) and account (0
// to 31). Type 8 marks a lobby and needs exactly instance 0x20000; type 1 allows instances 0 to 4.
bool qv_Storefront_IdValid(uint64_t id)
{
    const uint32_t universe = uint32_t(id >> 56), type = uint32_t(id >> 52) & 0xF;
    const uint32_t instance = uint32_t(id >> 32) & 0xFFFFF, account = uint32_t(id);
    if (universe != 1 || account == 0) return false;
    if (type == 1) return instance <= 4;
    return type == 8 && instance == 0x20000;
}

bool qv_Storefront_IsLobbyId(uint64_t id) { return qv_Storefront_IdValid(id) && (uint32_t(id >> 52) & 0xF) == 8; }

uint64_t qv_Storefront_LobbyId(uint32_t account)
{
    // Account 5 gives 0x0182000000000005. Account 0 gives an id that qv_Storefront_IdValid
    // refuses.
    return (uint64_t(1) << 56) | (uint64_t(8) << 52) | (uint64_t(0x20000) << 32) | account;
}

Storefront& Storefront::Instance()
{
    static Storefront instance;
    return instance;
}

void Storefront::SetBackend(std::unique_ptr<IStorefrontBackend> backend)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The old back end is stopped before it is destroyed, and its undelivered items are dropped.
    // Registered callbacks stay, but the new back end has to be started before Service hands it
    // out.
    if (m_backend) m_backend->Stop();
    m_backend = std::move(backend);
    m_queue.clear();
    m_started = false;
}

IStorefrontBackend* Storefront::Backend()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_backend) m_backend = std::make_unique<LocalStorefront>();
    return m_backend.get();
}

IStorefrontBackend* Storefront::Service(StorefrontInterface which)
{
    // Tested before Backend(), which would otherwise create a local back end just to answer the
    // question.
    if (!Started()) return nullptr;
    IStorefrontBackend* backend = Backend();
    return backend && backend->HasInterface(which) ? backend : nullptr;
}

int Storefront::RegisterCallback(int kind, std::function<void(const StorefrontEvent&)> handler)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const int id = m_nextId++;
    // The handler is shared so that queued events can hold it without copying the function.
    m_callbacks.push_back(Callback{id, kind, std::this_thread::get_id(),
                                   std::make_shared<std::function<void(const StorefrontEvent&)>>(std::move(handler))});
    return id;
}

void Storefront::UnregisterCallback(int id)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_callbacks.erase(std::remove_if(m_callbacks.begin(), m_callbacks.end(), [id](const Callback& c) { return c.id == id; }),
                      m_callbacks.end());
    // Events already queued for this callback go too; otherwise a later pump would call into an
    // object that has unregistered.
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(), [id](const Item& i) { return i.callback == id; }), m_queue.end());
}

void Storefront::Broadcast(const StorefrontEvent& event)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (const Callback& c : m_callbacks) {
        if (c.kind != event.kind) continue;
        auto handler = c.handler;
        // One item per matching callback, each with its own copy of the event and bound to the
        // thread that registered the handler.
        m_queue.push_back(Item{nullptr, c.id, c.thread, [handler, event] { (*handler)(event); }});
    }
}

void Storefront::PostResult(const void* owner, std::function<void()> deliver)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Owner serves only as a key for CancelResults. It should not be null, because broadcast items
    // carry a null owner.
    m_queue.push_back(Item{owner, 0, std::this_thread::get_id(), std::move(deliver)});
}

void Storefront::CancelResults(const void* owner)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(), [owner](const Item& i) { return i.owner == owner; }),
                  m_queue.end());
}

void Storefront::RunCallbacks() { Instance().Run(); }

void Storefront::Run()
{
    {
        // What the back end received since the last pump becomes broadcasts first, so that a
        // lobby or packet event runs here and nowhere else.
        std::vector<StorefrontEvent> events;
        IStorefrontBackend* backend = nullptr;
        {
            std::lock_guard<std::recursive_mutex> guard(m_lock);
            backend = m_started ? m_backend.get() : nullptr;
        }
        if (backend) backend->PumpNetwork(events);
        for (const StorefrontEvent& e : events) Broadcast(e);
    }
    // One item at a time, taken out under the lock and run outside it: a handler may make new
    // requests (delivered on a later pump) or cancel others.
    const std::thread::id self = std::this_thread::get_id();
    size_t budget;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        // Counts the items of all threads, so it is a ceiling on deliveries; it keeps handlers
        // that go on posting results from holding this loop for ever.
        budget = m_queue.size();
    }
    while (budget-- > 0) {
        std::function<void()> deliver;
        {
            std::lock_guard<std::recursive_mutex> guard(m_lock);
            // Taking the first match keeps each thread's items in the order they were queued.
            auto it = std::find_if(m_queue.begin(), m_queue.end(), [self](const Item& i) { return i.thread == self; });
            if (it == m_queue.end()) return;
            deliver = std::move(it->deliver);
            // Removed before it runs, so a handler that pumps again cannot have the same item
            // delivered twice.
            m_queue.erase(it);
        }
        if (deliver) deliver();
    }
}

size_t Storefront::Pending()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_queue.size();
}

} // namespace QV
