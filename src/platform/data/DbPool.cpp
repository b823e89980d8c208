/*
 * Lends database engines by connection string. Acquire takes the newest idle engine under the
 * lock, or opens a fresh one without holding it. The lease's destructor hands the engine to
 * GiveBack, which drops it if it is still in a transaction or if the idle stack is full.
 */
#include "platform/data/DbPool.h"

TDbEnginePool::TLease::~TLease()
{
    // A moved-from lease holds no engine, so only its last owner gives the engine back.
    if (FPool && FEngine) FPool->GiveBack(FKey, std::move(FEngine));
}

TDbEnginePool::TLease TDbEnginePool::Acquire(const std::string& connectionString)
{
    {
        std::lock_guard guard(FLock);
        auto& idle = FIdle[connectionString];
        if (!idle.empty()) {
            std::unique_ptr<IDbEngine> engine = std::move(idle.back());
            idle.pop_back();
            return TLease(*this, connectionString, std::move(engine));
        }
    }
    // Opened outside the lock: opening a file must not hold up other callers.
    return TLease(*this, connectionString, OpenDbEngine(connectionString));
}

std::size_t TDbEnginePool::IdleCount(const std::string& connectionString)
{
    std::lock_guard guard(FLock);
    const auto it = FIdle.find(connectionString);
    return it == FIdle.end() ? 0 : it->second.size();
}

void TDbEnginePool::GiveBack(const std::string& key, std::unique_ptr<IDbEngine> engine)
{
    // Returning here drops the engine, which closes it.
    if (engine->InTransaction()) return; // left in an unknown state: closed
    std::lock_guard guard(FLock);
    auto& idle = FIdle[key];
    if (idle.size() < FMaxIdle) idle.push_back(std::move(engine));
}
