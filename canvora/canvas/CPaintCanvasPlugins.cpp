// The canvas's side of the tool plug-ins: its registry, the plug-in events it appends, and the hand-back of
// class-90 events to undo, redo and playback.
#include "CPaintCanvas.h"
#include "CPlayBackPaintCanvas.h"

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
    struct HandBack {
        int& count;
        explicit HandBack(int& c) : count(c) { ++count; }
        ~HandBack() { --count; }
    } running(m_nPluginHandBacks);
    return m_PluginTable.HandBack(undo ? CPluginRegistry::EventSlot::Undo : CPluginRegistry::EventSlot::Redo, event);
}

bool CPaintCanvas::StopsNestedWalk(const EVENT_INFO& event) const
{
    // The next plug-in event is the floor (or ceiling) of the walk: handing it back would nest once more per
    // event, and walking past it would take the action beneath with this press.
    return m_nPluginHandBacks > 0 && event.EventClass == EVENT_PLUGIN;
}

bool CPaintCanvas::PlayPluginEvent(const EVENT_INFO& event)
{
    if (event.EventClass != EVENT_PLUGIN)
        return false;
    return m_PluginTable.HandBack(CPluginRegistry::EventSlot::Play, event);
}

void CPlayBackPaintCanvas::HoldForPlugin(int first, int plugin)
{
    m_nHeldFrom = first;
    m_nHeldFor = plugin;
    m_nPlayEventIndex = plugin - 1;
}

bool CPlayBackPaintCanvas::PlayPluginKeepingPixels(const EVENT_INFO& event, bool live)
{
    const bool held = m_nHeldFor == event.EventIndex && m_nHeldFrom > 0 && m_nHeldFrom < event.EventIndex;
    const int from = m_nHeldFrom;
    m_nHeldFrom = m_nHeldFor = 0;
    // A play slot answers nothing useful; what it recorded tells whether it took the event.
    const int before = m_nEventIndex;
    const bool handed = PlayPluginEvent(event);
    if (!held || m_nEventIndex != before)
        return handed;
    m_bReplayingHeld = true;
    EVENT_INFO recorded;
    for (int index = from - 1; ReadEventAfter(index, recorded) && recorded.EventIndex < event.EventIndex;
         index = recorded.EventIndex) {
        m_nPlayEventIndex = recorded.EventIndex;
        Replay(recorded, live);
    }
    if (m_eBracket != Bracket::None)
        CloseBracket();
    m_bReplayingHeld = false;
    m_nPlayEventIndex = event.EventIndex;
    return true;
}
