/*
 * Four plug-in tables are stamped out from templates, and the calls an engine makes through them
 * end up in one shared log. Create puts each new context in a live set, and the slots that take a
 * context go through Log, which checks it against that set, records the call and then runs the
 * hook. Destroy frees the context only after that. The state is global because the slots are plain
 * C functions, so a test starts from Reset.
 */
#include "FakePlugin.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

namespace tavrin::test {

namespace {

std::vector<PluginCall> g_calls;
std::set<const FakePluginContext*> g_live;
// GetName hands out pointers into these strings, so a name got earlier must not be used after
// SetName or Reset.
std::array<std::string, 4> g_names;
std::array<bool, 4> g_nullName{};
int g_serial = 0;

ReceivedEvent Copy(const void* event)
{
    ReceivedEvent r;
    if (!event)
        return r;
    const myeventinfo& e = *static_cast<const myeventinfo*>(event);
    r.EventIndex = e.EventIndex;
    r.Time = e.Time;
    r.EventClass = e.EventClass;
    r.StrokeID = e.StrokeID;
    const float para[9] = {e.Para1, e.Para2, e.Para3, e.Para4, e.Para5, e.Para6, e.Para7, e.Para8, e.Para9};
    std::copy(std::begin(para), std::end(para), r.Para);
    // Null texts are stored as empty strings, so this flag is what tells a null pointer from an
    // empty text.
    r.nullText = !e.FileName || !e.FileNameFrom;
    r.FileName = e.FileName ? e.FileName : "";
    r.FileNameFrom = e.FileNameFrom ? e.FileNameFrom : "";
    return r;
}

FakePluginContext* Context(void* context)
{
    auto* c = static_cast<FakePluginContext*>(context);
    // The lookup compares the pointer value only, so a context already freed is reported without
    // being read.
    if (!g_live.count(c)) {
        ADD_FAILURE() << "a slot got a context that is not alive";
        return nullptr;
    }
    return c;
}

int Log(PluginSlot slot, void* context, const void* event)
{
    FakePluginContext* c = Context(context);
    if (!c)
        return -1;
    // Logged before the hook runs, so calls the hook provokes come after this one in the log.
    g_calls.push_back(PluginCall{slot, c->module, c->serial, Copy(event)});
    if (FakePlugins::hook)
        FakePlugins::hook(slot, *c, static_cast<const myeventinfo*>(event));
    return 0;
}

// The slot's signature has no room for a module number, so it is compiled in: Create<2> makes
// contexts of module 2.
template <int N>
void* Create(void* handle, void* window)
{
    auto* c = new FakePluginContext{N, ++g_serial, handle, window};
    g_live.insert(c);
    g_calls.push_back(PluginCall{PluginSlot::Create, N, c->serial, {}});
    return c;
}

int Destroy(void* context)
{
    const int result = Log(PluginSlot::Destroy, context, nullptr);
    // Log gives -1 for a context that is not alive, which keeps a second destroy from deleting it
    // again.
    if (result == 0) {
        auto* c = static_cast<FakePluginContext*>(context);
        g_live.erase(c);
        delete c;
    }
    return result;
}

int Run(void* context) { return Log(PluginSlot::Run, context, nullptr); }
int Stop(void* context) { return Log(PluginSlot::Stop, context, nullptr); }
int Undo(void* context, void* event) { return Log(PluginSlot::Undo, context, event); }
int Redo(void* context, void* event) { return Log(PluginSlot::Redo, context, event); }
int Play(void* context, void* event) { return Log(PluginSlot::Play, context, event); }

bool IsActive(void*)
{
    ADD_FAILURE() << "the engine called isActive";
    return false;
}

template <int N>
const char* GetName()
{
    return g_nullName[N] ? nullptr : g_names[N].c_str();
}

const char* Unused()
{
    ADD_FAILURE() << "the engine called a slot it has no use for";
    return "";
}

int UnusedInt()
{
    ADD_FAILURE() << "the engine called getRecommendedLocation";
    return 1;
}

template <int N>
TR_PLUGIN_MODULE MakeModule()
{
    return TR_PLUGIN_MODULE{Create<N>, Destroy, Run,    Stop,   Undo,   Redo,   Play,
                            IsActive,  GetName<N>, Unused, Unused, Unused, Unused, UnusedInt};
}

std::array<TR_PLUGIN_MODULE, 4> g_modules{MakeModule<0>(), MakeModule<1>(), MakeModule<2>(), MakeModule<3>()};

}  // namespace

std::function<void(PluginSlot, FakePluginContext&, const myeventinfo*)> FakePlugins::hook;

void FakePlugins::Reset()
{
    g_calls.clear();
    hook = nullptr;
    g_names = {"Selection", "DrawGraphic", "Third", "Fourth"};
    g_nullName.fill(false);
    g_serial = 0;
    // Assigned in place, so pointers from Module stay valid while changes made through them are
    // undone.
    g_modules = {MakeModule<0>(), MakeModule<1>(), MakeModule<2>(), MakeModule<3>()};
}

// An index outside 0..3 throws; -1 becomes a huge size_t and throws too.
TR_PLUGIN_MODULE* FakePlugins::Module(int index) { return &g_modules.at(size_t(index)); }

void FakePlugins::SetName(int index, const char* name)
{
    g_nullName.at(size_t(index)) = name == nullptr;
    g_names.at(size_t(index)) = name ? name : "";
}

// The reference follows the log as it grows or is cleared, while CallsOf returns a separate copy.
const std::vector<PluginCall>& FakePlugins::Calls() { return g_calls; }

std::vector<PluginCall> FakePlugins::CallsOf(PluginSlot slot)
{
    std::vector<PluginCall> out;
    for (const PluginCall& call : g_calls)
        if (call.slot == slot)
            out.push_back(call);
    return out;
}

void FakePlugins::ClearCalls() { g_calls.clear(); }

int FakePlugins::LiveContexts() { return int(g_live.size()); }

bool FakePlugins::IsLive(const FakePluginContext* context) { return g_live.count(context) != 0; }

// Neither the log nor the hook sees these deletions.
int FakePlugins::DestroyLeftovers()
{
    const int count = int(g_live.size());
    for (const FakePluginContext* c : g_live)
        delete c;
    g_live.clear();
    return count;
}

}  // namespace tavrin::test
