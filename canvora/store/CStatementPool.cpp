// The pool of prepared statements for the store's hottest look-ups. It may call canvora/base, canvora/filters and
// SQLite: no GL.
#include "CStatementPool.h"

std::unique_ptr<CSqlStatement> CStatementPool::Take(sqlite3* db, KIND kind, const std::string& sql) {
    {
        std::lock_guard<std::mutex> lock(m_mutexPool);
        auto& idle = m_vecIdle[kind];
        if (!idle.empty()) {
            std::unique_ptr<CSqlStatement> statement = std::move(idle.back());
            idle.pop_back();
            return statement;
        }
    }
    auto statement = std::make_unique<CSqlStatement>();
    if (statement->Prepare(db, sql) != SQLITE_OK)
        return nullptr;
    return statement;
}

void CStatementPool::Give(KIND kind, std::unique_ptr<CSqlStatement> statement) {
    std::lock_guard<std::mutex> lock(m_mutexPool);
    m_vecIdle[kind].push_back(std::move(statement));
}

void CStatementPool::Clear() {
    std::lock_guard<std::mutex> lock(m_mutexPool);
    for (auto& idle : m_vecIdle)
        idle.clear();
}
