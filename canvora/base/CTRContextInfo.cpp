// The per-canvas registry of the objects all drawing code of a canvas shares. It may call the C++ and POSIX
// libraries and Qt Gui only: nothing else of the engine.
#include "CTRContextInfo.h"

#include <algorithm>
#include <cstdio>

CTRContextInfo* CTRContextInfo::GetCTRContextInfo()
{
    // Deliberately never destroyed: canvases may still be closing while static destructors run.
    static CTRContextInfo* s_info = new CTRContextInfo();
    return s_info;
}

CTRContextInfo::~CTRContextInfo()
{
    std::vector<OBJECT_INFO_SAVE> records;
    records.swap(m_records);
    for (const OBJECT_INFO_SAVE& record : records) {
        if (record.release)
            record.release(record.object);
    }
}

void CTRContextInfo::SetCurrentContext(void* context)
{
    if (std::find(m_contexts.begin(), m_contexts.end(), context) == m_contexts.end())
        m_contexts.push_back(context);
    m_currentContext = context;
}

void CTRContextInfo::Save(OBJECT_INFO_SAVE info)
{
    info.context = m_currentContext;
    for (OBJECT_INFO_SAVE& record : m_records) {
        if (record.id == info.id && record.context == m_currentContext) {
            // Overwrite before releasing, so a release that looks the id up again never sees the freed object.
            const OBJECT_INFO_SAVE old = record;
            record = info;
            if (old.release)
                old.release(old.object);
            return;
        }
    }
    m_records.push_back(info);
}

void* CTRContextInfo::GetObject(GLOABL_OBJECT_ID id)
{
    for (const OBJECT_INFO_SAVE& record : m_records) {
        if (record.id == id && record.context == m_currentContext)
            return record.object;
    }
    return nullptr;
}

void CTRContextInfo::FreeAll(void* context)
{
    // One record at a time from the front, removed before it is released: the objects go in the order they
    // were saved, and a release function that reaches the registry finds it consistent.
    for (;;) {
        auto it = std::find_if(m_records.begin(), m_records.end(),
                               [context](const OBJECT_INFO_SAVE& r) { return r.context == context; });
        if (it == m_records.end())
            break;
        const OBJECT_INFO_SAVE record = *it;
        m_records.erase(it);
        if (record.release)
            record.release(record.object);
    }

    auto known = std::find(m_contexts.begin(), m_contexts.end(), context);
    if (known != m_contexts.end())
        m_contexts.erase(known);
    m_currentContext = m_contexts.empty() ? nullptr : m_contexts.back();

    if (!m_records.empty()) {
        std::fputs("waring! there is other object in CTRContextInfo.\n", stdout);
        std::fflush(stdout);
    }
}
