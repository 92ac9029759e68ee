// Tool plug-in modules for tests: C tables of functions that log every call they get, with the context it
// came to and a copy of the event it carried. Four modules, whose names the test sets; contexts are heap
// objects, so a context never destroyed shows up as a leak and one destroyed twice fails the test.
#pragma once

#include <canvora/canvora.h>

#include <functional>
#include <string>
#include <vector>

namespace tavrin::test {

enum class PluginSlot { Create, Destroy, Run, Stop, Undo, Redo, Play };

// What the create slot made: one per registration.
struct FakePluginContext {
    int module;     // 0..3
    int serial;     // 1, 2, ... in creation order since the last reset
    void* handle;   // what create got: the canvas handle cell
    void* window;
};

// An event as a slot received it; the texts are copied during the call.
struct ReceivedEvent {
    int EventIndex = 0;
    float Time = 0.0f;
    int EventClass = 0;
    int StrokeID = 0;
    float Para[9] = {};
    std::string FileName;
    std::string FileNameFrom;
    bool nullText = false;  // a text pointer was null
};

struct PluginCall {
    PluginSlot slot;
    int module;
    int serial;
    ReceivedEvent event;  // undo, redo and play only
};

class FakePlugins {
public:
    // Forgets the log and the hook and names the modules "Selection", "DrawGraphic", "Third", "Fourth".
    // Contexts still alive are kept (a test that leaks one fails under the leak checker).
    static void Reset();
    static TR_PLUGIN_MODULE* Module(int index);
    // Null makes the module's name slot return null.
    static void SetName(int index, const char* name);
    static const std::vector<PluginCall>& Calls();
    static std::vector<PluginCall> CallsOf(PluginSlot slot);
    static void ClearCalls();
    static int LiveContexts();
    static bool IsLive(const FakePluginContext* context);
    // Frees the contexts still alive without a logged call; how many there were.
    static int DestroyLeftovers();
    // Called from inside every slot but create, after the call is logged and before a destroyed context
    // goes; it may call back into the engine.
    static std::function<void(PluginSlot, FakePluginContext&, const myeventinfo*)> hook;
};

}  // namespace tavrin::test
