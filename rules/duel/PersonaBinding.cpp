/*
 * Keeps one process-wide persona binder behind a mutex; every access, including the copy
 * BindPersona makes before calling it, holds that lock.
 */
#include "rules/duel/PersonaBinding.h"

#include <mutex>

namespace VOR {

namespace {

std::mutex& binderLock()
{
    static std::mutex lock;
    return lock;
}

PersonaBinder& binder()
{
    static PersonaBinder installed;
    return installed;
}

} // namespace

void SetPersonaBinder(PersonaBinder newBinder)
{
    std::lock_guard<std::mutex> guard(binderLock());
    binder() = std::move(newBinder);
}

bool HasPersonaBinder()
{
    std::lock_guard<std::mutex> guard(binderLock());
    return static_cast<bool>(binder());
}

const CPersonaWeights* BindPersona(const PersonaRequest& request)
{
    PersonaBinder bind;
    {
        // Only the copy is made under the lock. The binder then runs unlocked, so workers can bind
        // at once and a binder may call back into these functions without deadlocking on the
        // non-recursive mutex.
        std::lock_guard<std::mutex> guard(binderLock());
        bind = binder();
    }
    return bind ? bind(request) : nullptr;
}

} // namespace VOR
