#pragma once
// The prepared statements of recent single SELECT texts of one connection, so that a text asked for
// again (a look-up repeated by every window that opens) is neither translated nor compiled again.
//
// An entry is found by the text as the client wrote it together with whom it was prepared for: the
// authorizer judges a statement when it is compiled (rights, hidden columns), so a statement
// compiled for one caller and kind of access never serves another. Statements that read a hidden
// column, or client texts that write, are not kept. The server's own statements of a save's rows
// (writes.cpp) are kept too, under keys that begin with a NUL byte, which no client text's key does. The cache empties when the schema, the
// guard policy or the connection's company views change (the translation reads the schema too); a statement whose tables changed meanwhile
// is compiled again by SQLite itself when it is next stepped, judged by the authorizer for the same caller and access.

#include "veltrane/server/database.h"
#include "veltrane/server/sql_dialect.h"

#include <sqlite3.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace veltrane::server {

class StatementCache {
public:
    static constexpr std::size_t kCapacity = 64;

    struct Entry {
        std::string key;
        TranslatedStatement translated;
        Statement statement;
        bool inUse = false;  // being stepped (a statement is never stepped by two callers at once)
    };

    // The entry of the key, now the most recently used; nullptr when there is none or it is in use.
    Entry* find(const std::string& key) {
        auto it = index_.find(key);
        if (it == index_.end() || it->second->inUse) return nullptr;
        entries_.splice(entries_.begin(), entries_, it->second);
        return &*it->second;
    }

    // Whether the key has an entry (one in use cannot be replaced).
    bool holds(const std::string& key) const { return index_.count(key) > 0; }

    // Keeps a statement; the least recently used one not in use goes when the cache is full.
    Entry& store(std::string key, TranslatedStatement translated, Statement statement) {
        if (auto it = index_.find(key); it != index_.end()) {
            if (it->second->inUse) throw SqlError("a statement of the cache is in use");
            const auto old = it->second;
            index_.erase(it);
            entries_.erase(old);
        }
        if (entries_.size() >= kCapacity) {
            for (auto last = entries_.end(); last != entries_.begin();) {
                --last;
                if (last->inUse) continue;
                index_.erase(last->key);
                entries_.erase(last);
                break;
            }
        }
        entries_.push_front(Entry{std::move(key), std::move(translated), std::move(statement)});
        index_.emplace(entries_.front().key, entries_.begin());
        return entries_.front();
    }

    // The translation of a text read page by page (PageReader), kept by the same key as a statement:
    // the dialect's rewrite reads the schema, the company views and the caller as compiling does,
    // and is dropped with the statements when those change. Null when there is none.
    std::shared_ptr<const TranslatedStatement> translation(const std::string& key) const {
        const auto it = translations_.find(key);
        return it == translations_.end() ? nullptr : it->second;
    }
    void keepTranslation(std::string key, std::shared_ptr<const TranslatedStatement> translated) {
        if (translations_.size() >= kCapacity && !translations_.count(key)) translations_.erase(translations_.begin());
        translations_[std::move(key)] = std::move(translated);
    }

    // Finalises every statement not being stepped; those are dropped once they are given back.
    void clear() {
        translations_.clear();
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->inUse) {
                it->key.clear();  // found no more
                ++it;
                continue;
            }
            it = entries_.erase(it);
        }
        index_.clear();
    }

    // A statement is given back after a call stepped it: reset, and dropped when the cache was
    // emptied meanwhile.
    void giveBack(Entry& e) {
        e.inUse = false;
        sqlite3_reset(e.statement.get());
        sqlite3_clear_bindings(e.statement.get());
        if (e.key.empty())
            for (auto it = entries_.begin(); it != entries_.end(); ++it)
                if (&*it == &e) {
                    entries_.erase(it);
                    break;
                }
    }

    std::size_t size() const { return index_.size(); }

private:
    std::list<Entry> entries_;
    std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
    std::unordered_map<std::string, std::shared_ptr<const TranslatedStatement>> translations_;
};

// A cached statement in use, handed back (reset) however its call ends.
struct CachedUse {
    StatementCache& cache;
    StatementCache::Entry& entry;
    CachedUse(StatementCache& c, StatementCache::Entry& e) : cache(c), entry(e) { entry.inUse = true; }
    ~CachedUse() { cache.giveBack(entry); }
    CachedUse(const CachedUse&) = delete;
    CachedUse& operator=(const CachedUse&) = delete;
};

}  // namespace veltrane::server
