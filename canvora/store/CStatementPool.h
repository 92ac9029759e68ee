// Prepared statements of the store's hottest look-ups, kept for reuse. A statement serves one thread at a
// time, so each caller takes one out (prepared on first need) and gives it back reset.
// It may call canvora/base, canvora/filters and SQLite: no GL.
#pragma once

#include "CSqlStatement.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CStatementPool {
public:
    enum KIND {
        CELL_DIRECT,
        CELL_WITH_DATA,
        CELL_STROKE_ONLY,
        EVENT_BEFORE,
        EVENT_BEFORE_NOT_POINT,
        EVENT_AT,
        EVENT_AFTER_NOT_POINT,
        KIND_COUNT
    };

    // A statement of that kind ready to bind, or null when it cannot be prepared.
    std::unique_ptr<CSqlStatement> Take(sqlite3* db, KIND kind, const std::string& sql);
    void Give(KIND kind, std::unique_ptr<CSqlStatement> statement);
    // Finalizes every kept statement; call before the connection closes.
    void Clear();

private:
    std::mutex m_mutexPool;
    std::vector<std::unique_ptr<CSqlStatement>> m_vecIdle[KIND_COUNT];
};

// A statement taken from the pool for one scope.
class CPooledStatement {
public:
    CPooledStatement(CStatementPool& pool, sqlite3* db, CStatementPool::KIND kind, const std::string& sql)
        : m_pool(pool), m_kind(kind), m_pStatement(pool.Take(db, kind, sql)) {}
    CPooledStatement(const CPooledStatement&) = delete;
    CPooledStatement& operator=(const CPooledStatement&) = delete;
    ~CPooledStatement() {
        if (m_pStatement) {
            m_pStatement->Reset();
            m_pool.Give(m_kind, std::move(m_pStatement));
        }
    }
    bool IsPrepared() const { return m_pStatement != nullptr; }
    CSqlStatement& operator*() { return *m_pStatement; }
    CSqlStatement* operator->() { return m_pStatement.get(); }

private:
    CStatementPool& m_pool;
    CStatementPool::KIND m_kind;
    std::unique_ptr<CSqlStatement> m_pStatement;
};
