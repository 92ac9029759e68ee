// The tool plug-ins registered on one canvas, in registration order: each module record with the context its
// create slot made for this canvas. Neither is owned: records belong to the application's plug-in loader,
// contexts are released through the module's destroy slot. A module is addressed by the text its name slot
// returns, compared exactly.
//
// Every slot may call back into the engine with the same handle, this registry included (a plug-in's undo
// undoes once more, a destroy may unregister), so no operation holds a position in the table across a slot
// call: entries are copied out first, and an entry leaves the table before its context is destroyed.
// Main thread only.
#pragma once

#include "StoreTypes.h"

#include <canvora/canvora.h>

#include <cstddef>
#include <string_view>
#include <vector>

class CPluginRegistry {
public:
    enum class EventSlot { Undo, Redo, Play };

    CPluginRegistry() = default;
    CPluginRegistry(const CPluginRegistry&) = delete;
    CPluginRegistry& operator=(const CPluginRegistry&) = delete;
    // Calls no slot: the canvas destroys what is left through DestroyAll while it is still whole.
    ~CPluginRegistry() = default;

    // Calls create with the handle cell and the window and keeps the result. A module registered already
    // has its old context destroyed first and keeps its place. -1 for a module without create or name slot.
    int Register(TR_PLUGIN_MODULE* module, void* handleCell, void* parentWindow);
    // Call run, stop or destroy on the module of that name; an unknown name does nothing. -1 for a null name.
    int Run(const char* name);
    int Stop(const char* name);
    int Unregister(const char* name);
    // Destroys every context still registered, oldest first, and empties the table.
    void DestroyAll();

    // Hands the event to that slot of the module its FileNameFrom names, as a record valid during the call.
    // False, with nothing called, when no registered module has that name.
    bool HandBack(EventSlot slot, const EVENT_INFO& event);

    // The first registered module whose name is exactly name; null when none.
    TR_PLUGIN_MODULE* GetPluginModuleFromPluginName(std::string_view name) const;
    std::size_t GetCount() const { return m_entries.size(); }

private:
    struct Entry {
        TR_PLUGIN_MODULE* module;
        void* context;
    };
    // Calls that slot of the module of that name, as Run and Stop describe.
    int CallByName(const char* name, int (*TR_PLUGIN_MODULE::*slot)(void*));
    // Index of the first entry whose module answers name, or -1.
    long FindByName(std::string_view name) const;
    long FindByModule(const TR_PLUGIN_MODULE* module) const;
    static bool Answers(const TR_PLUGIN_MODULE* module, std::string_view name);

    std::vector<Entry> m_entries;
};
