#pragma once
// A pool of open database engines per connection string, so that a server
// answering many short calls does not open the database file on every call.
// Acquire hands out an idle engine of that connection string or opens a new
// one; the lease gives it back when it ends. At most MaxIdle engines per
// connection string are kept; more that are in use at once are closed when
// given back. An engine that failed in a transaction is not kept.
//
// Thread-safe: connection threads acquire and give back at the same time.
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/data/DbEngine.h"

class TDbEnginePool {
public:
    class TLease {
    public:
        TLease(TDbEnginePool& pool, std::string key, std::unique_ptr<IDbEngine> engine)
            : FPool(&pool), FKey(std::move(key)), FEngine(std::move(engine))
        {
        }
        ~TLease();
        TLease(TLease&& other) noexcept = default;
        TLease(const TLease&) = delete;
        TLease& operator=(const TLease&) = delete;
        TLease& operator=(TLease&&) = delete;
        IDbEngine& operator*() const { return *FEngine; }
        IDbEngine* operator->() const { return FEngine.get(); }

    private:
        TDbEnginePool* FPool;
        std::string FKey;
        std::unique_ptr<IDbEngine> FEngine;
    };

    explicit TDbEnginePool(std::size_t maxIdle = 4) : FMaxIdle(maxIdle) {}
    TDbEnginePool(const TDbEnginePool&) = delete;
    TDbEnginePool& operator=(const TDbEnginePool&) = delete;

    // An engine on the connection string; raises as OpenDbEngine does.
    TLease Acquire(const std::string& connectionString);
    // Engines kept idle for the connection string (for tests and statistics).
    std::size_t IdleCount(const std::string& connectionString);

private:
    void GiveBack(const std::string& key, std::unique_ptr<IDbEngine> engine);

    std::mutex FLock;
    std::size_t FMaxIdle;
    std::map<std::string, std::vector<std::unique_ptr<IDbEngine>>> FIdle;
};
