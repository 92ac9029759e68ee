// A tool plug-in for the loading tests: every record it makes and frees, and its unloading, go to the file
// named by TAVRIN_FIXTURE_PLUGIN_LOG, one line each ("<name> get", "<name> delete", "<name> unload").
#include "canvora/canvora.h"

#include <cstdio>
#include <cstdlib>
#include <set>

#ifndef FIXTURE_NAME
#error FIXTURE_NAME names the fixture
#endif

namespace {

std::set<TR_PLUGIN_MODULE*>& live()
{
    static std::set<TR_PLUGIN_MODULE*> records;
    return records;
}

void note(const char* what)
{
    const char* path = std::getenv("TAVRIN_FIXTURE_PLUGIN_LOG");
    if (!path)
        return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s %s\n", FIXTURE_NAME, what);
        std::fclose(f);
    }
}

[[maybe_unused]] void* create(void*, void*) { return nullptr; }
[[maybe_unused]] int none(void*) { return 0; }
[[maybe_unused]] int withEvent(void*, void*) { return 0; }
[[maybe_unused]] bool inactive(void*) { return false; }
[[maybe_unused]] const char* name() { return FIXTURE_NAME; }
[[maybe_unused]] const char* version() { return "1.0"; }
[[maybe_unused]] const char* empty() { return ""; }
[[maybe_unused]] int location() { return 0; }

__attribute__((destructor)) void unloaded()
{
    note("unload");
}

} // namespace

#ifdef FIXTURE_EXPORTS_GETPLUGIN
extern "C" __attribute__((visibility("default"))) TR_PLUGIN_MODULE* GetPlugin()
{
    auto* m = new TR_PLUGIN_MODULE{create, none, none, none, withEvent, withEvent, withEvent, inactive,
                                   name, version, empty, empty, empty, location};
    live().insert(m);
    note("get");
    return m;
}
#endif

extern "C" __attribute__((visibility("default"))) void DeletePlugin(TR_PLUGIN_MODULE* m)
{
    if (!m)
        return;
    // Only records of this library are freed here.
    if (live().erase(m) == 0) {
        note("delete-foreign");
        return;
    }
    delete m;
    note("delete");
}
