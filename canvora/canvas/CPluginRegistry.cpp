#include "CPluginRegistry.h"

#include <algorithm>

bool CPluginRegistry::Answers(const TR_PLUGIN_MODULE* module, std::string_view name)
{
    if (!module || !module->getName)
        return false;
    const char* own = module->getName();
    return own && std::string_view(own) == name;
}

long CPluginRegistry::FindByName(std::string_view name) const
{
    // By index, re-reading the size: a name slot is foreign code and the table is small.
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (Answers(m_entries[i].module, name))
            return long(i);
    return -1;
}

long CPluginRegistry::FindByModule(const TR_PLUGIN_MODULE* module) const
{
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].module == module)
            return long(i);
    return -1;
}

TR_PLUGIN_MODULE* CPluginRegistry::GetPluginModuleFromPluginName(std::string_view name) const
{
    const long at = FindByName(name);
    return at < 0 ? nullptr : m_entries[std::size_t(at)].module;
}

int CPluginRegistry::Register(TR_PLUGIN_MODULE* module, void* handleCell, void* parentWindow)
{
    // Without create there is no context to route to, without a name it could never be addressed.
    if (!module || !module->create || !module->getName)
        return -1;
    std::size_t place = m_entries.size();
    if (const long at = FindByModule(module); at >= 0) {
        // The old context would otherwise live on, holding this handle, with nobody left to release it.
        const Entry old = m_entries[std::size_t(at)];
        m_entries.erase(m_entries.begin() + at);
        place = std::size_t(at);
        if (old.module->destroy)
            old.module->destroy(old.context);
    }
    void* context = module->create(handleCell, parentWindow);
    place = std::min(place, m_entries.size());
    m_entries.insert(m_entries.begin() + long(place), Entry{module, context});
    return 0;
}

int CPluginRegistry::CallByName(const char* name, int (*TR_PLUGIN_MODULE::*slot)(void*))
{
    if (!name)
        return -1;
    const long at = FindByName(name);
    if (at < 0)
        return 0;
    const Entry entry = m_entries[std::size_t(at)];
    if (entry.module->*slot)
        (entry.module->*slot)(entry.context);
    return 0;
}

int CPluginRegistry::Run(const char* name) { return CallByName(name, &TR_PLUGIN_MODULE::run); }

int CPluginRegistry::Stop(const char* name) { return CallByName(name, &TR_PLUGIN_MODULE::stop); }

int CPluginRegistry::Unregister(const char* name)
{
    if (!name)
        return -1;
    const long at = FindByName(name);
    if (at < 0)
        return 0;
    const Entry entry = m_entries[std::size_t(at)];
    m_entries.erase(m_entries.begin() + at);
    if (entry.module->destroy)
        entry.module->destroy(entry.context);
    return 0;
}

void CPluginRegistry::DestroyAll()
{
    while (!m_entries.empty()) {
        const Entry entry = m_entries.front();
        m_entries.erase(m_entries.begin());
        if (entry.module->destroy)
            entry.module->destroy(entry.context);
    }
}

bool CPluginRegistry::HandBack(EventSlot slot, const EVENT_INFO& event)
{
    // Our own copy: the record's texts must outlive the call whatever the slot does to the caller's event.
    const EVENT_INFO copy = event;
    const long at = FindByName(copy.FileNameFrom);
    if (at < 0)
        return false;
    const Entry entry = m_entries[std::size_t(at)];
    int (*handler)(void*, void*) = slot == EventSlot::Undo   ? entry.module->undo
                                   : slot == EventSlot::Redo ? entry.module->redo
                                                             : entry.module->play;
    myeventinfo record = EventToABI(copy);
    if (handler)
        handler(entry.context, &record);
    return true;
}
