// The canvas's side of the tool plug-ins: its registry, the plug-in events it appends, and the hand-back of
// class-90 events to undo, redo and playback.
#include "CPaintCanvas.h"

int CPaintCanvas::RegisterPlugin(TR_PLUGIN_MODULE* module, void* handleCell, void* parentWindow)
{
    return m_PluginTable.Register(module, handleCell, parentWindow);
}

int CPaintCanvas::RunPlugin(const char* name) { return m_PluginTable.Run(name); }

int CPaintCanvas::StopPlugin(const char* name) { return m_PluginTable.Stop(name); }

int CPaintCanvas::UnregisterPlugin(const char* name) { return m_PluginTable.Unregister(name); }

TR_PLUGIN_MODULE* CPaintCanvas::GetPluginModuleFromPluginName(const char* name) const
{
    return name ? m_PluginTable.GetPluginModuleFromPluginName(name) : nullptr;
}

void CPaintCanvas::ReleasePlugins()
{
    // Runs from the destructor, where nothing may escape.
    try {
        m_PluginTable.DestroyAll();
    } catch (...) {
    }
}

int CPaintCanvas::RecordEvent(myeventinfo* event)
{
    if (!event)
        return -1;
    if (!m_bRecord)
        return 0;
    EVENT_INFO copy = EventFromABI(*event);
    // Not a step of its own for redo: the limit stays where the plug-in's engine events put it.
    WriteEvent(copy, false);
    event->EventIndex = copy.EventIndex;
    event->StrokeID = copy.StrokeID;
    return 0;
}

bool CPaintCanvas::CallPluginSlot(const EVENT_INFO& event, bool undo)
{
    // The walk has moved its position past the event already, so a nested undo or redo goes on from there.
    return m_PluginTable.HandBack(undo ? CPluginRegistry::EventSlot::Undo : CPluginRegistry::EventSlot::Redo, event);
}

bool CPaintCanvas::PlayPluginEvent(const EVENT_INFO& event)
{
    if (event.EventClass != EVENT_PLUGIN)
        return false;
    return m_PluginTable.HandBack(CPluginRegistry::EventSlot::Play, event);
}
